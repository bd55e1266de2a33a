// What the shell's windows show, captured from the X server as a meeting tool
// or a projector would take them, in the real shell.
import { execFile, spawn } from "node:child_process";
import { once } from "node:events";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDesktopSession, waitFor, type DesktopSession } from "../../../test-support/desktop-session.ts";
import { startShellDriver, type ShellDriver } from "../../../test-support/shell-driver.ts";
import { invoke } from "./page.ts";

const run = promisify(execFile);

interface Capture {
  readonly width: number;
  readonly height: number;
  /** The pixel at a column and row as 0xRRGGBB. */
  pixel(column: number, row: number): number;
}

/** Reads an XWD screenshot of a 24-bit visual. */
function readXwd(xwd: Buffer): Capture {
  // A header of big-endian 32-bit fields, the window name, the colour table,
  // then the pixels. A 24-bit visual stores 32 bits per pixel, though a capture
  // of the root window labels them with the depth.
  const field = (index: number) => xwd.readUInt32BE(index * 4);
  const [headerSize, width, height, byteOrder] = [field(0), field(4), field(5), field(7)];
  const [bitsPerPixel, bytesPerLine, colours] = [field(11), field(12), field(19)];
  if (bytesPerLine !== width * 4) throw new Error(`unexpected ${bitsPerPixel} bits per pixel`);
  const pixels = headerSize + colours * 12;
  return {
    width,
    height,
    pixel(column, row) {
      const at = pixels + row * bytesPerLine + column * 4;
      return (byteOrder === 0 ? xwd.readUInt32LE(at) : xwd.readUInt32BE(at)) & 0xffffff;
    },
  };
}

/** The share of a capture's pixels that are near white. */
function whiteShare(capture: Capture): number {
  let white = 0;
  for (let row = 0; row < capture.height; row++) {
    for (let column = 0; column < capture.width; column++) {
      const value = capture.pixel(column, row);
      if (((value >> 16) & 0xff) > 230 && ((value >> 8) & 0xff) > 230 && (value & 0xff) > 230) white++;
    }
  }
  return white / (capture.width * capture.height);
}

interface Area {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

/** The share of an area's pixels that differ between two captures of the screen. */
function changedShare(before: Capture, after: Capture, area: Area): number {
  let changed = 0;
  for (let row = area.y; row < area.y + area.height; row++) {
    for (let column = area.x; column < area.x + area.width; column++) {
      if (before.pixel(column, row) !== after.pixel(column, row)) changed++;
    }
  }
  return changed / (area.width * area.height);
}

describe("the windows on the screen", () => {
  let desktop: DesktopSession;
  let shell: ShellDriver;

  const x = async (tool: string, ...args: string[]) =>
    (await run(tool, args, { env: desktop.env, encoding: "buffer", maxBuffer: 64 * 1024 * 1024 })).stdout;
  const text = async (tool: string, ...args: string[]) => (await x(tool, ...args)).toString().trim();

  async function window(name: string): Promise<string> {
    return waitFor(`the window named ${name}`, async () => {
      const found = await text("xdotool", "search", "--onlyvisible", "--name", name).catch(() => "");
      return found.split("\n").find(Boolean);
    });
  }

  // Wide enough for the cockpit, out of fullscreen, to sit beside the Stage
  // rather than over it, so a capture of the Stage shows only the Stage.
  beforeAll(async () => {
    desktop = await startDesktopSession({ width: 3840, height: 1080 });
    shell = await startShellDriver(desktop);
    await shell.driver.manage().setTimeouts({ script: 30_000 });
    await waitFor("the bridge in the main window", async () =>
      (await shell.driver.executeScript("return typeof window.__ORVANE_BRIDGE__ === 'object'")) ? true : undefined,
    );
  });
  afterAll(async () => {
    await shell?.stop();
    await desktop?.stop();
  });

  it("never shows white while the page loads", async () => {
    const main = await window("^Orvane Presenter$");
    expect(await invoke(shell.driver, "window_set_fullscreen", { fullscreen: false })).toEqual({ ok: null });
    await text("xdotool", "windowmove", "--sync", main, "2700", "0");

    expect(await invoke(shell.driver, "open_stage_window")).toEqual({ ok: null });
    const stage = await window("— Stage");
    const until = Date.now() + 3_000;
    let frames = 0;
    while (Date.now() < until || frames < 5) {
      const shot = await x("xwd", "-silent", "-id", stage).catch(() => undefined);
      if (shot === undefined) continue;
      expect(whiteShare(readXwd(shot))).toBeLessThan(0.001);
      frames++;
    }
  }, 90_000);

  it("draws all of a page again once another window has passed over it", async () => {
    const main = await window("^Orvane Presenter$");
    expect(await invoke(shell.driver, "window_set_fullscreen", { fullscreen: false })).toEqual({ ok: null });
    // Left of the Stage the test above opened, so that nothing of ours covers it.
    await text("xdotool", "windowsize", "--sync", main, "1000", "700");
    await text("xdotool", "windowmove", "--sync", main, "0", "0");
    const screen = async () => readXwd(await x("xwd", "-silent", "-root"));
    const page: Area = { x: 100, y: 100, width: 800, height: 500 };
    const covered: Area = { x: 300, y: 250, width: 400, height: 300 };

    // A blinking caret would redraw the page by itself.
    await shell.driver.executeScript("document.activeElement?.blur()");
    let drawn = await screen();
    await waitFor("the page to be drawn", async () => {
      const next = await screen();
      const still = changedShare(drawn, next, page) < 0.002;
      drawn = next;
      return still ? true : undefined;
    });
    const cover = spawn("xlogo", ["-geometry", `${covered.width}x${covered.height}+${covered.x}+${covered.y}`], {
      env: desktop.env,
      stdio: "ignore",
    });
    await waitFor("the other window over the page", async () =>
      changedShare(drawn, await screen(), covered) > 0.5 ? true : undefined,
    );
    // Moved off rather than closed: that is the uncovering the view used to leave half drawn.
    await text("xdotool", "windowmove", "--sync", await window("^xlogo$"), `${covered.x}`, "750");
    await waitFor(
      "the uncovered part of the page to be drawn again",
      async () => (changedShare(drawn, await screen(), page) < 0.002 ? true : undefined),
      5_000,
    );
    cover.kill();
    await once(cover, "exit");
  }, 90_000);
});
