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

it("opens the Stage fullscreen on the Wayland monitor the cockpit is not on", async () => {
  session = await startDesktopSession({ backend: "wayland", monitors: 2, width: 1280, height: 720 });
  shell = await startShellDriver(session);
  const { driver } = shell;
  const cockpit = await driver.getWindowHandle();
  expect(await invoke(driver, "open_stage_window")).toEqual({ ok: null });
  type Placed = { label: string; visible: boolean; monitor: number | null };
  const placed = await waitFor("the Stage on a monitor", async () => {
    const report = await invoke(driver, "window_report");
    const windows = "ok" in report ? (report.ok as Placed[]) : [];
    const stage = windows.find((window) => window.label === "stage");
    return stage?.visible && stage.monitor !== null ? windows : undefined;
  });
  const monitorOf = (label: string) => placed.find((window) => window.label === label)?.monitor;
  expect([monitorOf("main"), monitorOf("stage")].sort()).toEqual([0, 1]);

  const stageHandle = (await driver.getAllWindowHandles()).find((handle) => handle !== cockpit)!;
  await driver.switchTo().window(stageHandle);
  // Fullscreen fills that monitor exactly; a windowed Stage would sit inside it.
  await waitFor("the Stage to fill its monitor", async () =>
    (await driver.executeScript<boolean>("return window.innerWidth === 1280 && window.innerHeight === 720;")) || undefined,
  );
});
