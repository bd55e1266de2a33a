// What becomes of the Stage window when the rep or the window manager minimises or closes it,
// and whether the desktop keeps a covered Stage's picture, through the real shell under Xvfb.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDesktopSession, waitFor, type DesktopSession } from "../../../test-support/desktop-session.ts";
import { startShellDriver, type ShellDriver } from "../../../test-support/shell-driver.ts";
import { invoke } from "./page.ts";

const run = promisify(execFile);

interface WindowInfo {
  label: string;
  visible: boolean;
  minimised: boolean;
  monitor: number | null;
  composited: boolean;
}

class Desktop {
  session!: DesktopSession;
  shell!: ShellDriver;
  private mainHandle = "";

  async start(compositor: boolean): Promise<void> {
    this.session = await startDesktopSession({ compositor });
    this.shell = await startShellDriver(this.session);
    await this.shell.driver.manage().setTimeouts({ script: 30_000 });
    this.mainHandle = await this.shell.driver.getWindowHandle();
    await waitFor("the bridge in the main window", async () =>
      (await this.shell.driver.executeScript("return typeof window.__ORVANE_BRIDGE__ === 'object'")) ? true : undefined,
    );
    // Every "stage-window" event the cockpit hears from now on.
    await this.shell.driver.executeScript(
      `window.__stageWindow = [];
       window.__ORVANE_BRIDGE__.listen("stage-window", ({ state }) => window.__stageWindow.push(state));`,
    );
  }

  async stop(): Promise<void> {
    await this.shell?.stop();
    await this.session?.stop();
  }

  async x(tool: string, ...args: string[]): Promise<string> {
    return (await run(tool, args, { env: this.session.env })).stdout.trim();
  }

  /** Calls a command from the cockpit's page. */
  async call(command: string): Promise<unknown> {
    await this.shell.driver.switchTo().window(this.mainHandle);
    const outcome = await invoke(this.shell.driver, command);
    if ("error" in outcome) throw new Error(outcome.error);
    return outcome.ok;
  }

  async stage(): Promise<WindowInfo | undefined> {
    return ((await this.call("window_report")) as WindowInfo[]).find((window) => window.label === "stage");
  }

  async heard(): Promise<string[]> {
    await this.shell.driver.switchTo().window(this.mainHandle);
    return this.shell.driver.executeScript<string[]>("return window.__stageWindow;");
  }

  async waitToHear(state: string): Promise<void> {
    await waitFor(`the cockpit hearing "${state}"`, async () => ((await this.heard()).at(-1) === state ? true : undefined));
  }

  xWindow(name: string): Promise<string> {
    return waitFor(`the X window named ${name}`, async () =>
      (await this.x("xdotool", "search", "--onlyvisible", "--name", name).catch(() => "")).split("\n").find(Boolean),
    );
  }

  async openStage(): Promise<string> {
    expect(await this.call("open_stage_window")).toBeNull();
    return this.xWindow("— Stage");
  }

  async focusCockpit(): Promise<string> {
    const main = await this.xWindow("^Orvane Presenter$");
    await this.x("xdotool", "windowactivate", "--sync", main);
    return main;
  }

  activeWindow(): Promise<string> {
    return this.x("xdotool", "getactivewindow").catch(() => "");
  }
}

describe("a Stage on a desktop without a compositing manager", () => {
  const desktop = new Desktop();
  beforeAll(() => desktop.start(false), 120_000);
  afterAll(() => desktop.stop(), 60_000);

  it("reports that a covered Stage keeps no picture", async () => {
    await desktop.openStage();
    expect(await desktop.stage()).toMatchObject({ visible: true, minimised: false, monitor: 0, composited: false });
  });

  it("brings a minimised Stage back on the next open, leaving the cockpit the focus", async () => {
    const stage = await desktop.openStage();
    const main = await desktop.focusCockpit();
    await desktop.x("xdotool", "windowminimize", "--sync", stage);
    await desktop.waitToHear("minimised");
    expect(await desktop.stage()).toMatchObject({ visible: false, minimised: true });

    expect(await desktop.call("open_stage_window")).toBeNull();
    await desktop.waitToHear("open");
    await waitFor("the Stage back on screen", async () => ((await desktop.stage())?.visible ? true : undefined));
    expect(await desktop.stage()).toMatchObject({ visible: true, minimised: false });
    await waitFor("the focus back on the cockpit", async () => ((await desktop.activeWindow()) === main ? true : undefined));
  });

  it("tells the cockpit at once when the window manager closes the Stage, and opens a new one on the next open", async () => {
    const stage = await desktop.openStage();
    await desktop.x("xdotool", "windowactivate", "--sync", stage);
    // The first synthetic key on a fresh server only settles its keymap.
    await desktop.x("xdotool", "key", "shift");
    await desktop.x("xdotool", "key", "alt+F4");
    await desktop.waitToHear("closed");
    expect(await desktop.stage()).toBeUndefined();

    const main = await desktop.focusCockpit();
    await desktop.openStage();
    expect(await desktop.stage()).toMatchObject({ visible: true, minimised: false });
    expect(await desktop.activeWindow()).toBe(main);
  });
});

describe("a Stage on a desktop with a compositing manager", () => {
  const desktop = new Desktop();
  beforeAll(() => desktop.start(true), 120_000);
  afterAll(() => desktop.stop(), 60_000);

  it("reports that a covered Stage keeps its picture", async () => {
    await desktop.openStage();
    await waitFor("the shell to see the compositor", async () => ((await desktop.stage())?.composited ? true : undefined));
  });
});
