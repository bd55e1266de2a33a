import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, expect, it } from "vitest";
import { startDesktopSession, waitFor, type DesktopSession } from "../../../test-support/desktop-session.ts";
import { shellBinary } from "../../../test-support/shell-driver.ts";

let session: DesktopSession;

beforeEach(async () => {
  session = await startDesktopSession();
});

afterEach(async () => {
  await session?.stop();
});

interface Run {
  exit: Promise<{ code: number | null; stderr: string }>;
  kill(): void;
}

function launch(env: NodeJS.ProcessEnv): Run {
  const child = spawn(shellBinary, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (chunk: Buffer) => (stderr += chunk.toString()));
  return {
    exit: new Promise((resolve) => child.on("exit", (code) => resolve({ code, stderr }))),
    kill: () => child.kill("SIGKILL"),
  };
}

async function xdotool(...args: string[]): Promise<string> {
  return new Promise((resolve) => {
    const child = spawn("xdotool", args, { env: session.env, stdio: ["ignore", "pipe", "ignore"] });
    let out = "";
    child.stdout.on("data", (chunk: Buffer) => (out += chunk.toString()));
    child.on("close", () => resolve(out.trim()));
  });
}

it("creates its folders on first launch, opens fullscreen and exits with 0 when the main window closes", async () => {
  const run = launch(session.env);
  try {
    const window = await waitFor("the main window", async () => {
      const found = await xdotool("search", "--onlyvisible", "--name", "^Orvane Presenter$");
      return found ? found.split("\n")[0] : undefined;
    });
    const local = join(session.dataHome, "com.orvanestudios.presenter");
    expect(statSync(join(local, "blobs")).isDirectory()).toBe(true);
    expect(existsSync(join(local, "presenter.db"))).toBe(true);
    const geometry = await waitFor("fullscreen", async () => {
      const text = await xdotool("getwindowgeometry", window!);
      return text.includes("1920x1080") ? text : undefined;
    });
    expect(geometry).toContain("1920x1080");

    await xdotool("windowactivate", "--sync", window!);
    await xdotool("key", "--clearmodifiers", "alt+F4");
    expect((await run.exit).code).toBe(0);
  } finally {
    run.kill();
  }
});

it("brings the running window forward when launched again, instead of starting a second copy", async () => {
  const first = launch(session.env);
  try {
    const window = await waitFor("the main window", async () => {
      const found = await xdotool("search", "--onlyvisible", "--name", "^Orvane Presenter$");
      return found ? found.split("\n")[0] : undefined;
    });
    await xdotool("windowminimize", "--sync", window!);

    const second = launch(session.env);
    expect((await second.exit).code).toBe(0);
    await waitFor("the first window to come forward", async () =>
      (await xdotool("getactivewindow")) === window ? true : undefined,
    );
    expect(await xdotool("search", "--onlyvisible", "--name", "^Orvane Presenter$")).toBe(window);
    expect(await Promise.race([first.exit.then(() => "ended"), Promise.resolve("running")])).toBe("running");
  } finally {
    first.kill();
  }
});

it("deletes at launch the partials left under the old blob names, and only those", async () => {
  const blobs = join(session.dataHome, "com.orvanestudios.presenter", "blobs");
  mkdirSync(blobs, { recursive: true });
  const old = join(blobs, "item-1-v1-a.part");
  const current = join(blobs, "item-1__v1__a.part");
  const finished = join(blobs, "item-1-v1-a.bin");
  for (const path of [old, current, finished]) writeFileSync(path, "12");
  const run = launch(session.env);
  try {
    await waitFor("the old partial to go", async () => (existsSync(old) ? undefined : true));
    expect(existsSync(current)).toBe(true);
    expect(existsSync(finished)).toBe(true);
  } finally {
    run.kill();
  }
});

it("prints its version without a display", async () => {
  const child = spawn(shellBinary, ["--version"], { env: { PATH: process.env.PATH }, stdio: ["ignore", "pipe", "ignore"] });
  let stdout = "";
  child.stdout.on("data", (chunk: Buffer) => (stdout += chunk.toString()));
  const code = await new Promise((resolve) => child.on("exit", resolve));
  expect(code).toBe(0);
  expect(stdout).toBe(`Orvane Presenter ${readFileSync(new URL("../../../VERSION", import.meta.url), "utf8").trim()}\n`);
});

it("stops with the database message when presenter.db cannot be opened, leaving it in place", async () => {
  const local = join(session.dataHome, "com.orvanestudios.presenter");
  mkdirSync(join(local, "presenter.db"), { recursive: true });
  const run = launch(session.env);
  const { code, stderr } = await run.exit;
  expect(code).not.toBe(0);
  expect(stderr).toContain("could not open the local presenter database");
  expect(statSync(join(local, "presenter.db")).isDirectory()).toBe(true);
});
