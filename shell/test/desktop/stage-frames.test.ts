// What the Stage window shows while its page starts, captured from the X
// server as the meeting tool would capture it, in the real shell.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDesktopSession, waitFor, type DesktopSession } from "../../../test-support/desktop-session.ts";
import { startShellDriver, type ShellDriver } from "../../../test-support/shell-driver.ts";
import { invoke } from "./page.ts";

const run = promisify(execFile);

/** The share of an XWD screenshot's pixels that are near white. */
function whiteShare(xwd: Buffer): number {
  // A header of big-endian 32-bit fields, the window name, the colour table,
  // then the pixels; a 24-bit visual stores 32 bits per pixel.
  const field = (index: number) => xwd.readUInt32BE(index * 4);
  const [headerSize, width, height, byteOrder] = [field(0), field(4), field(5), field(7)];
  const [bitsPerPixel, bytesPerLine, colours] = [field(11), field(12), field(19)];
  if (bitsPerPixel !== 32) throw new Error(`unexpected ${bitsPerPixel} bits per pixel`);
  const pixels = headerSize + colours * 12;
  let white = 0;
  for (let row = 0; row < height; row++) {
    for (let column = 0; column < width; column++) {
      const at = pixels + row * bytesPerLine + column * 4;
      const value = byteOrder === 0 ? xwd.readUInt32LE(at) : xwd.readUInt32BE(at);
      if (((value >> 16) & 0xff) > 230 && ((value >> 8) & 0xff) > 230 && (value & 0xff) > 230) white++;
    }
  }
  return white / (width * height);
}

describe("the Stage's first frames", () => {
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
      expect(whiteShare(shot)).toBeLessThan(0.001);
      frames++;
    }
  }, 90_000);
});
