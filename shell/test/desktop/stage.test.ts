// The Stage window and the system-wide shortcuts, driven through the real
// shell under Xvfb and openbox. One session serves the whole file: each step
// builds on the window the one before left open, as a presentation does.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { readFileSync } from "node:fs";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDesktopSession, stopProcess, waitFor, type DesktopSession } from "../../../test-support/desktop-session.ts";
import { startShellDriver, type ShellDriver } from "../../../test-support/shell-driver.ts";
import { invoke, type Outcome } from "./page.ts";

const run = promisify(execFile);

const VERSION = readFileSync(new URL("../../../VERSION", import.meta.url), "utf8").trim();
const NOT_LOADED = `Orvane Presenter ${VERSION} — Stage`;
const LOADED = `${NOT_LOADED} — app loaded`;

interface WindowInfo {
  label: string;
  url: string;
  visible: boolean;
  title: string;
  mounted: boolean;
}

type Label = "main" | "stage";

class StageSession {
  desktop!: DesktopSession;
  shell!: ShellDriver;
  mainHandle = "";
  private readonly clients: ChildProcess[] = [];

  async start(): Promise<void> {
    this.desktop = await startDesktopSession();
    this.shell = await startShellDriver(this.desktop);
    await this.shell.driver.manage().setTimeouts({ script: 30_000 });
    this.mainHandle = await this.shell.driver.getWindowHandle();
    await waitFor("the bridge in the main window", async () =>
      (await this.shell.driver.executeScript("return typeof window.__ORVANE_BRIDGE__ === 'object'")) ? true : undefined,
    );
  }

  async stop(): Promise<void> {
    for (const client of this.clients) await stopProcess(client);
    await this.shell?.stop();
    await this.desktop?.stop();
  }

  /** Another X application, to hold the focus while shortcuts are pressed. */
  startClient(command: string, args: string[]): ChildProcess {
    const client = spawn(command, args, { env: this.desktop.env, stdio: "ignore" });
    this.clients.push(client);
    return client;
  }

  async x(tool: string, ...args: string[]): Promise<string> {
    return (await run(tool, args, { env: this.desktop.env })).stdout.trim();
  }

  async switchTo(label: Label): Promise<void> {
    const driver = this.shell.driver;
    if (label === "main") return driver.switchTo().window(this.mainHandle);
    const stage = (await driver.getAllWindowHandles()).find((handle) => handle !== this.mainHandle);
    if (!stage) throw new Error("no stage window handle");
    await driver.switchTo().window(stage);
  }

  /** Calls a shell command from the page of the given window. */
  async invoke(label: Label, command: string, args?: Record<string, unknown>): Promise<Outcome> {
    await this.switchTo(label);
    return invoke(this.shell.driver, command, args);
  }

  async script<T>(label: Label, body: string, ...args: unknown[]): Promise<T> {
    await this.switchTo(label);
    return this.shell.driver.executeScript<T>(body, ...args);
  }

  /** Runs an asynchronous script in a window's page; it answers through its last argument. */
  async scriptAsync<T>(label: Label, body: string, ...args: unknown[]): Promise<T> {
    await this.switchTo(label);
    return this.shell.driver.executeAsyncScript<T>(body, ...args);
  }

  async report(): Promise<WindowInfo[]> {
    const outcome = await this.invoke("main", "window_report");
    if (!("ok" in outcome)) throw new Error(outcome.error);
    return outcome.ok as WindowInfo[];
  }

  async stageInfo(): Promise<WindowInfo | undefined> {
    return (await this.report()).find((window) => window.label === "stage");
  }

  async stageXWindow(): Promise<string> {
    return waitFor("the stage's X window", async () => {
      const found = await this.x("xdotool", "search", "--name", "— Stage").catch(() => "");
      return found.split("\n").find(Boolean);
    });
  }

  async mainXWindow(): Promise<string> {
    return waitFor("the main X window", async () => {
      const found = await this.x("xdotool", "search", "--onlyvisible", "--name", "^Orvane Presenter$").catch(() => "");
      return found.split("\n").find(Boolean);
    });
  }

  async geometry(xid: string): Promise<{ width: number; height: number }> {
    const text = await this.x("xdotool", "getwindowgeometry", "--shell", xid);
    const read = (key: string) => Number(new RegExp(`^${key}=(\\d+)`, "m").exec(text)?.[1]);
    return { width: read("WIDTH"), height: read("HEIGHT") };
  }

  async fullscreen(xid: string): Promise<boolean> {
    return (await this.x("xprop", "-id", xid, "_NET_WM_STATE")).includes("_NET_WM_STATE_FULLSCREEN");
  }

  async activeWindow(): Promise<string> {
    return this.x("xdotool", "getactivewindow").catch(() => "");
  }
}

/** Installs a recorder for one event in a window's page; read it back with `recorded`. */
async function record(session: StageSession, label: "main" | "stage", event: string): Promise<void> {
  await session.script(
    label,
    `const [event] = arguments;
     window.__recorded = window.__recorded || {};
     window.__recorded[event] = [];
     window.__ORVANE_BRIDGE__.listen(event, (payload) => window.__recorded[event].push(payload));`,
    event,
  );
}

function recorded<T>(session: StageSession, label: "main" | "stage", event: string): Promise<T[]> {
  return session.script<T[]>(label, "return (window.__recorded || {})[arguments[0]] || [];", event);
}

describe("the Stage window and global shortcuts in the real shell", () => {
  const session = new StageSession();

  beforeAll(() => session.start(), 120_000);
  afterAll(() => session.stop(), 60_000);

  it("opens a second window marked as the Stage with the not-yet-loaded title", async () => {
    expect(await session.invoke("main", "open_stage_window")).toEqual({ ok: null });
    await waitFor("two windows", async () => ((await session.shell.driver.getAllWindowHandles()).length === 2 ? true : undefined));

    const stage = await session.stageInfo();
    expect(stage).toMatchObject({ label: "stage", title: NOT_LOADED, mounted: false, visible: true });
    expect(stage?.url).toMatch(/\/index\.html$/);
    await waitFor("the stage page's bridge", async () =>
      (await session.script("stage", "return typeof window.__ORVANE_BRIDGE__ === 'object'").catch(() => false))
        ? true
        : undefined,
    );
    expect(await session.script("stage", "return window.__ORVANE_STAGE__")).toBe(true);
    expect(await session.script("main", "return window.__ORVANE_STAGE__ === undefined")).toBe(true);
  }, 60_000);

  it("opens on a single screen as a normal window behind the cockpit, which keeps the focus", async () => {
    const main = await session.mainXWindow();
    const stage = await session.stageXWindow();
    await waitFor("the stage at its own size", async () => {
      const size = await session.geometry(stage);
      return size.width === 1440 && size.height === 810 ? true : undefined;
    });
    expect(await session.fullscreen(stage)).toBe(false);
    expect(await session.activeWindow()).toBe(main);
  }, 60_000);

  it("takes the loaded title once the page reports itself, and keeps it past the title timer", async () => {
    expect(await session.invoke("stage", "stage_mounted")).toEqual({ ok: null });
    const stage = await waitFor("the loaded title", async () => {
      const info = await session.stageInfo();
      return info?.title === LOADED ? info : undefined;
    });
    expect(stage.mounted).toBe(true);
    // The timer set at opening fires 4 seconds in and must apply the flag as it is now.
    await new Promise((r) => setTimeout(r, 4_500));
    expect(await session.stageInfo()).toMatchObject({ title: LOADED, mounted: true });
  }, 60_000);

  it("reuses the open Stage on a second open and keeps its mounted flag", async () => {
    const main = await session.mainXWindow();
    const stageWindow = await session.stageXWindow();
    expect(await session.invoke("main", "open_stage_window")).toEqual({ ok: null });
    expect(await session.activeWindow()).toBe(main);
    expect(await session.fullscreen(stageWindow)).toBe(false);
    expect(await session.geometry(stageWindow)).toEqual({ width: 1440, height: 810 });
    expect(await session.shell.driver.getAllWindowHandles()).toHaveLength(2);
    const report = await session.report();
    expect(report.map((window) => window.label)).toEqual(["main", "stage"]);
    expect(report[1]).toMatchObject({ title: LOADED, mounted: true });
    expect(report[0]?.mounted).toBe(false);
    expect(await session.script("stage", "return window.__ORVANE_STAGE__")).toBe(true);
  }, 60_000);

  it("goes fullscreen on request and back to a 1440 × 810 window that cannot shrink below 640 × 360", async () => {
    const xid = await session.stageXWindow();
    expect(await session.invoke("main", "stage_set_fullscreen", { fullscreen: true })).toEqual({ ok: null });
    await waitFor("fullscreen", async () => ((await session.geometry(xid)).width === 1920 ? true : undefined));
    expect(await session.invoke("main", "stage_set_fullscreen", { fullscreen: false })).toEqual({ ok: null });
    await waitFor("the windowed size", async () => {
      const size = await session.geometry(xid);
      return size.width === 1440 && size.height === 810 ? true : undefined;
    });
    await session.x("xdotool", "windowsize", xid, "300", "200");
    await waitFor("the resize to settle", async () => {
      const size = await session.geometry(xid);
      return size.width !== 1440 ? size : undefined;
    });
    const shrunk = await session.geometry(xid);
    expect(shrunk.width).toBeGreaterThanOrEqual(640);
    expect(shrunk.height).toBeGreaterThanOrEqual(360);

    expect(await session.invoke("stage", "stage_set_fullscreen", { fullscreen: true })).toEqual({ ok: null });
    await waitFor("fullscreen again", async () => ((await session.geometry(xid)).width === 1920 ? true : undefined));
  }, 60_000);

  it("changes fullscreen only for the window that asks", async () => {
    const main = await session.mainXWindow();
    const stage = await session.stageXWindow();
    expect(await session.invoke("main", "window_set_fullscreen", { fullscreen: false })).toEqual({ ok: null });
    await waitFor("the main window at its windowed size", async () => {
      const size = await session.geometry(main);
      return size.width === 1400 && size.height === 900 ? true : undefined;
    });
    expect((await session.geometry(stage)).width).toBe(1920);

    expect(await session.invoke("main", "window_set_fullscreen", { fullscreen: true })).toEqual({ ok: null });
    await waitFor("the main window fullscreen again", async () =>
      (await session.geometry(main)).width === 1920 ? true : undefined,
    );
  }, 60_000);

  it("lets the Stage page start audible media without a gesture on it", async () => {
    // A second of a 440 Hz tone as a WAV file, played from a blob address.
    const outcome = await session.scriptAsync<string>(
      "stage",
      `const done = arguments[arguments.length - 1];
       const rate = 8000, samples = rate;
       const bytes = new DataView(new ArrayBuffer(44 + samples * 2));
       const text = (at, s) => [...s].forEach((c, i) => bytes.setUint8(at + i, c.charCodeAt(0)));
       text(0, "RIFF"); bytes.setUint32(4, 36 + samples * 2, true); text(8, "WAVEfmt ");
       bytes.setUint32(16, 16, true); bytes.setUint16(20, 1, true); bytes.setUint16(22, 1, true);
       bytes.setUint32(24, rate, true); bytes.setUint32(28, rate * 2, true); bytes.setUint16(32, 2, true);
       bytes.setUint16(34, 16, true); text(36, "data"); bytes.setUint32(40, samples * 2, true);
       for (let i = 0; i < samples; i++) bytes.setInt16(44 + i * 2, Math.sin(i / rate * 2 * Math.PI * 440) * 8000, true);
       const audio = new Audio(URL.createObjectURL(new Blob([bytes], { type: "audio/wav" })));
       audio.play().then(() => { audio.pause(); done("played"); }, (error) => done(String(error)));`,
    );
    expect(outcome).toBe("played");
  }, 60_000);

  it("passes a stage-state from the main window to the Stage page and back", async () => {
    await record(session, "stage", "stage-state");
    await record(session, "main", "stage-state");
    const state = { blank: true, kind: null, itemId: null, title: null, url: null, mime: null, pageCount: null,
      deckPage: 1, cueInMs: null, cueOutMs: null, stale: false };
    await session.script("main", "window.__ORVANE_BRIDGE__.emit('stage-state', arguments[0]);", state);
    const arrived = await waitFor("the state in the stage", async () => {
      const got = await recorded(session, "stage", "stage-state");
      return got.length > 0 ? got : undefined;
    });
    expect(arrived[0]).toEqual(state);

    const settled = { ...state, blank: false, kind: "deck", pageCount: 12, deckPage: 3 };
    await session.script("stage", "window.__ORVANE_BRIDGE__.emit('stage-state', arguments[0]);", settled);
    await waitFor("the settled page back in main", async () => {
      const got = await recorded<{ deckPage: number }>(session, "main", "stage-state");
      return got.some((s) => s.deckPage === 3) ? true : undefined;
    });
  }, 60_000);

  it("hands a shortcut pressed in another application to the main window, which alone may register one", async () => {
    await record(session, "main", "global-shortcut");
    await record(session, "stage", "global-shortcut");
    expect(await session.invoke("main", "shortcut_register", { accelerator: "CommandOrControl+B" })).toEqual({ ok: null });
    expect(await session.invoke("stage", "shortcut_register", { accelerator: "Alt+F8" })).toEqual({
      error: "the stage window may not call shortcut_register",
    });

    session.startClient("xmessage", ["-name", "other-client", "another application"]);
    const otherWindow = await waitFor("the other client's window", async () => {
      const ids = (await session.x("xdotool", "search", "--classname", "other-client").catch(() => "")).split("\n").filter(Boolean);
      return ids.at(-1);
    });
    await session.x("xdotool", "windowactivate", "--sync", otherWindow);
    await waitFor("the focus on the other client", async () =>
      (await session.x("xdotool", "getactivewindow").catch(() => "")) === otherWindow ? true : undefined,
    );
    // The first synthetic key on a fresh server only settles its keymap.
    await session.x("xdotool", "key", "shift");
    await session.x("xdotool", "key", "ctrl+b");
    await session.x("xdotool", "key", "alt+F8");

    const mainKeys = await waitFor("both strokes in main", async () => {
      const got = await recorded<{ accelerator: string; state: string }>(session, "main", "global-shortcut");
      return got.some((k) => k.state === "Released") ? got : undefined;
    });
    expect(mainKeys.filter((k) => k.accelerator === "CommandOrControl+B")).toEqual([
      { accelerator: "CommandOrControl+B", state: "Pressed" },
      { accelerator: "CommandOrControl+B", state: "Released" },
    ]);
    expect(mainKeys.some((k) => k.accelerator === "Alt+F8")).toBe(false);
    // Nor may the Stage let go of the main window's shortcuts.
    expect(await session.invoke("stage", "shortcut_unregister_all")).toEqual({
      error: "the stage window may not call shortcut_unregister_all",
    });
    await record(session, "main", "global-shortcut");
    await session.x("xdotool", "key", "ctrl+b");
    await waitFor("main's shortcut still in place", async () => {
      const got = await recorded<{ accelerator: string }>(session, "main", "global-shortcut");
      return got.some((k) => k.accelerator === "CommandOrControl+B") ? true : undefined;
    });
    expect(await session.invoke("main", "shortcut_register", { accelerator: "CommandOrControl+Banana" })).toEqual({
      error: "could not register the shortcut CommandOrControl+Banana: “Banana” is not a key that can be grabbed",
    });
  }, 90_000);

  it("closes the Stage outright, leaving only the main window", async () => {
    expect(await session.invoke("main", "close_stage_window")).toEqual({ ok: { existed: true, labels: ["main"] } });
    expect((await session.report()).map((window) => window.label)).toEqual(["main"]);
    expect(await session.invoke("main", "close_stage_window")).toEqual({ ok: { existed: false, labels: ["main"] } });
    expect(await session.invoke("main", "stage_set_fullscreen", { fullscreen: true })).toEqual({
      error: "the stage window is not open",
    });
    // With no Stage, reporting mounted is a no-op that still succeeds.
    expect(await session.invoke("main", "stage_mounted")).toEqual({ ok: null });
  }, 60_000);
});
