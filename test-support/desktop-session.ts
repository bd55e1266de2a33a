import { spawn, type ChildProcess } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

/**
 * A private desktop for one test: its own display (Xvfb with openbox, which
 * fullscreen and focus need, or a headless Wayland compositor), session bus,
 * unlocked throw-away keyring, home and data folders. Nothing is shared with
 * other tests or with the machine's session.
 */
export interface DesktopSession {
  /** Environment to start programs in this desktop with. */
  readonly env: NodeJS.ProcessEnv;
  /** Which windowing system the desktop speaks. */
  readonly backend: DisplayBackend;
  /** The X display (":97") or the Wayland socket's name. */
  readonly display: string;
  /** The session bus's own folder, where a test starts services of its own. */
  readonly runtimeDir: string;
  /** The session's own folders, removed by stop(). */
  readonly dataHome: string;
  readonly configHome: string;
  /** Locks the session's keyring, as a desktop does on a screen lock: it then keeps and hides its items. */
  lockKeyring(): Promise<void>;
  /** Unlocks it again, as the person typing the password would, by starting its daemon again with it. */
  unlockKeyring(): Promise<void>;
  /** Stops everything this session started, by PID, and removes its folders. */
  stop(): Promise<void>;
}

const STARTUP_DEADLINE_MS = 20_000;

export async function waitFor<T>(
  what: string,
  probe: () => Promise<T | undefined> | T | undefined,
  deadlineMs = STARTUP_DEADLINE_MS,
): Promise<T> {
  const until = Date.now() + deadlineMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

function run(command: string, args: string[], env: NodeJS.ProcessEnv): Promise<{ code: number; stdout: string }> {
  return new Promise((resolve) => {
    const child = spawn(command, args, { env, stdio: ["ignore", "pipe", "ignore"] });
    let stdout = "";
    child.stdout.on("data", (chunk: Buffer) => (stdout += chunk.toString()));
    child.on("error", () => resolve({ code: -1, stdout }));
    child.on("close", (code) => resolve({ code: code ?? -1, stdout }));
  });
}

function exited(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => child.once("exit", () => resolve()));
}

export async function stopProcess(child: ChildProcess): Promise<void> {
  if (child.pid === undefined || child.exitCode !== null || child.signalCode !== null) return;
  const gone = exited(child);
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
  await gone;
  clearTimeout(timer);
}

/** Reads one line a child writes to the given stream (Xvfb's display, the bus address). */
function firstLine(child: ChildProcess, stream: NodeJS.ReadableStream, what: string): Promise<string> {
  return new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), STARTUP_DEADLINE_MS);
    stream.on("data", (chunk: Buffer) => {
      text += chunk.toString();
      const end = text.indexOf("\n");
      if (end >= 0) {
        clearTimeout(timer);
        resolve(text.slice(0, end).trim());
      }
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`${what}: the process ended with ${String(code)}`));
    });
  });
}

export type DisplayBackend = "x11" | "wayland";

/** The desktop's screen; wider than the default where windows must sit side by side. */
export interface DesktopOptions {
  /**
   * X11 (Xvfb with openbox) unless said otherwise; "wayland" runs weston without a screen, with no
   * X server beside it, so a program that works there is native to Wayland.
   */
  readonly backend?: DisplayBackend;
  /** Of each monitor. */
  readonly width?: number;
  readonly height?: number;
  /**
   * Wayland only: 2 gives the desktop two monitors side by side. Weston's headless backend makes
   * one output alone, so a second weston, whose Wayland backend makes one output per window,
   * runs inside a headless one; the shell sees only the inner compositor and its two outputs.
   */
  readonly monitors?: 1 | 2;
  /**
   * Runs a compositing manager (xcompmgr), as every mainstream desktop does: a covered window then
   * keeps its picture, which is what a meeting tool sharing it sends.
   */
  readonly compositor?: boolean;
}

async function startXvfb(env: NodeJS.ProcessEnv, width: number, height: number, started: ChildProcess[]): Promise<string> {
  // Xvfb picks a free display itself and tells us which on the given descriptor.
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp"], {
    env,
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  started.push(xvfb);
  const displayPipe = xvfb.stdio[3];
  if (!displayPipe || !("on" in displayPipe)) throw new Error("Xvfb gave no display descriptor");
  return `:${await firstLine(xvfb, displayPipe as NodeJS.ReadableStream, "the Xvfb display")}`;
}

/** A socket of its own in the session's runtime folder, so it never meets another test's compositor. */
async function startWeston(
  env: NodeJS.ProcessEnv,
  runtime: string,
  width: number,
  height: number,
  monitors: 1 | 2,
  started: ChildProcess[],
): Promise<string> {
  const startOne = async (socket: string, backend: string[], host: string | undefined): Promise<string> => {
    const args = [
      ...backend,
      "--use-pixman",
      `--socket=${socket}`,
      // Left idle, the desktop would blank and lock its outputs halfway through a test.
      "--idle-time=0",
      "--no-config",
    ];
    const weston = spawn("weston", args, { env: { ...env, DISPLAY: undefined, WAYLAND_DISPLAY: host }, stdio: "ignore" });
    started.push(weston);
    await waitFor("the Wayland compositor", () => {
      if (weston.exitCode !== null || weston.signalCode !== null) throw new Error("weston ended before it listened");
      return existsSync(join(runtime, socket)) ? true : undefined;
    });
    return socket;
  };
  const headless = ["--backend=headless-backend.so", `--width=${width * monitors}`, `--height=${height}`];
  if (monitors === 1) return startOne("orvane-wayland", headless, undefined);
  const host = await startOne("orvane-wayland-host", headless, undefined);
  return startOne(
    "orvane-wayland",
    ["--backend=wayland-backend.so", `--output-count=${monitors}`, `--width=${width}`, `--height=${height}`],
    host,
  );
}

async function startWindowManager(env: NodeJS.ProcessEnv, started: ChildProcess[]): Promise<void> {
  // A window manager that exits before it manages the screen is started again rather than waited on.
  const startOpenbox = () => {
    const openbox = spawn("openbox", ["--sm-disable"], { env, stdio: "ignore" });
    started.push(openbox);
    return openbox;
  };
  let openbox = startOpenbox();
  await waitFor("the window manager", async () => {
    const { stdout } = await run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], env);
    if (stdout.includes("window id")) return true;
    if (openbox.exitCode !== null || openbox.signalCode !== null) openbox = startOpenbox();
    return undefined;
  });
}

export async function startDesktopSession(options: DesktopOptions = {}): Promise<DesktopSession> {
  const base = mkdtempSync(join(tmpdir(), "orvane-desktop-"));
  const runtime = join(base, "runtime");
  const home = join(base, "home");
  const dataHome = join(base, "data");
  const configHome = join(base, "config");
  for (const dir of [runtime, home, dataHome, configHome]) mkdirSync(dir, { recursive: true });
  chmodSync(runtime, 0o700);

  const started: ChildProcess[] = [];
  const stop = async (): Promise<void> => {
    for (const child of started.reverse()) await stopProcess(child);
    // A web process of the app may still be writing its shader cache as it exits.
    rmSync(base, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  };

  try {
    const baseEnv: NodeJS.ProcessEnv = {
      ...process.env,
      HOME: home,
      XDG_RUNTIME_DIR: runtime,
      XDG_DATA_HOME: dataHome,
      XDG_CONFIG_HOME: configHome,
      XDG_CACHE_HOME: join(home, "cache"),
    };
    delete baseEnv.DBUS_SESSION_BUS_ADDRESS;

    const width = options.width ?? 1920;
    const height = options.height ?? 1080;
    const backend = options.backend ?? "x11";
    const monitors = options.monitors ?? 1;
    if (monitors !== 1 && backend !== "wayland") throw new Error("a test desktop has two monitors on Wayland only");
    const display =
      backend === "wayland"
        ? await startWeston(baseEnv, runtime, width, height, monitors, started)
        : await startXvfb(baseEnv, width, height, started);

    const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1", `--address=unix:dir=${runtime}`], {
      env: baseEnv,
      stdio: ["ignore", "pipe", "ignore"],
    });
    started.push(bus);
    const busAddress = await firstLine(bus, bus.stdout!, "the session bus address");

    const env: NodeJS.ProcessEnv = { ...baseEnv, DBUS_SESSION_BUS_ADDRESS: busAddress };
    if (backend === "wayland") {
      // The toolkit would fall back to X11 if it could not reach the compositor; a test must fail instead.
      Object.assign(env, { WAYLAND_DISPLAY: display, GDK_BACKEND: "wayland" });
      delete env.DISPLAY;
    } else {
      env.DISPLAY = display;
      delete env.WAYLAND_DISPLAY;
    }

    const keyringPassword = `throw-away-${process.pid}-${Date.now()}`;
    const startKeyring = (): ChildProcess => {
      const keyring = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
        env,
        stdio: ["pipe", "ignore", "ignore"],
      });
      started.push(keyring);
      keyring.stdin!.end(keyringPassword);
      return keyring;
    };
    const keyringOnBus = () =>
      waitFor("the keyring on the session bus", async () => {
      const { stdout } = await run(
        "dbus-send",
        [
          "--session",
          "--print-reply",
          "--dest=org.freedesktop.DBus",
          "/org/freedesktop/DBus",
          "org.freedesktop.DBus.NameHasOwner",
          "string:org.freedesktop.secrets",
        ],
        env,
      );
      return stdout.includes("boolean true") ? true : undefined;
    });
    let keyring = startKeyring();
    await keyringOnBus();
    const login = "/org/freedesktop/secrets/collection/login";
    const collectionLocked = async (): Promise<boolean | undefined> => {
      const { stdout } = await run(
        "dbus-send",
        ["--session", "--print-reply", "--dest=org.freedesktop.secrets", login, "org.freedesktop.DBus.Properties.Get",
          "string:org.freedesktop.Secret.Collection", "string:Locked"],
        env,
      );
      if (stdout.includes("boolean true")) return true;
      return stdout.includes("boolean false") ? false : undefined;
    };
    const lockKeyring = async (): Promise<void> => {
      await run(
        "dbus-send",
        ["--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
          "org.freedesktop.Secret.Service.Lock", `array:objpath:${login}`],
        env,
      );
      await waitFor("the keyring locked", async () => ((await collectionLocked()) === true ? true : undefined));
    };
    // Nothing may call the keyring while its daemon starts again: the bus would start one that stays locked.
    const unlockKeyring = async (): Promise<void> => {
      await stopProcess(keyring);
      keyring = startKeyring();
      await keyringOnBus();
      await waitFor("the keyring unlocked", async () => ((await collectionLocked()) === false ? true : undefined));
    };

    // A Wayland compositor is its own window manager.
    if (backend === "x11") await startWindowManager(env, started);

    if (options.compositor && backend === "x11") {
      const compositor = spawn("xcompmgr", [], { env, stdio: "ignore" });
      started.push(compositor);
      // It names the window through which it owns the compositing selection.
      await waitFor("the compositing manager", async () => {
        const { stdout } = await run("xwininfo", ["-root", "-children"], env);
        return stdout.includes('"xcompmgr"') ? true : undefined;
      });
    }

    return { env, backend, display, runtimeDir: runtime, dataHome, configHome, lockKeyring, unlockKeyring, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
