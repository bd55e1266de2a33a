import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { afterEach, describe, expect, it } from "vitest";
import { startDesktopSession, waitFor, type DesktopSession, type DisplayBackend } from "../../../test-support/desktop-session.ts";
import { startShellDriver, type ShellDriver } from "../../../test-support/shell-driver.ts";
import { invoke } from "./page.ts";

let session: DesktopSession | undefined;
let shell: ShellDriver | undefined;

afterEach(async () => {
  await shell?.stop();
  await session?.stop();
  shell = undefined;
  session = undefined;
});

describe.each<DisplayBackend>(["x11", "wayland"])("on %s", (backend) => {
  it("runs natively and says which backend it draws through", async () => {
    session = await startDesktopSession({ backend });
    shell = await startShellDriver(session);
    const report = await invoke(shell.driver, "window_report");
    expect(report).toEqual({ ok: [expect.objectContaining({ label: "main", visible: true, backend })] });
    expect(await invoke(shell.driver, "shortcut_support")).toEqual({
      ok: { backend, systemWide: backend === "x11" ? "x11" : "none", triggerSettings: null },
    });
  });
});

it("gives the Stage a window class of its own, so a picker does not group it with the cockpit", async () => {
  session = await startDesktopSession();
  shell = await startShellDriver(session);
  expect(await invoke(shell.driver, "open_stage_window")).toEqual({ ok: null });
  const x = async (command: string, ...args: string[]) =>
    (await promisify(execFile)(command, args, { env: session!.env })).stdout.trim();
  const stage = await waitFor("the Stage window", async () =>
    (await x("xdotool", "search", "--onlyvisible", "--name", "— Stage").catch(() => "")).split("\n").find(Boolean),
  );
  expect(await x("xprop", "-id", stage, "WM_CLASS")).toBe(
    'WM_CLASS(STRING) = "com.orvanestudios.presenter.Stage", "com.orvanestudios.presenter.Stage"',
  );
});
