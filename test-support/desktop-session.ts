import { spawn, type ChildProcess } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

/**
 * A private desktop for one test: its own X display (Xvfb with openbox, which
 * fullscreen and focus need), session bus, unlocked throw-away keyring, home and
 * data folders. Nothing is shared with other tests or with the machine's session.
 */
export interface DesktopSession {
  /** Environment to start programs in this desktop with. */
  readonly env: NodeJS.ProcessEnv;
  /** The X display, e.g. ":97". */
  readonly display: string;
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

/** The desktop's one screen; wider than the default where windows must sit side by side. */
export interface DesktopOptions {
  readonly width?: number;
  readonly height?: number;
  /**
   * Runs a compositing manager (xcompmgr), as every mainstream desktop does: a covered window then
   * keeps its picture, which is what a meeting tool sharing it sends.
   */
  readonly compositor?: boolean;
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
    rmSync(base, { recursive: true, force: true });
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

    // Xvfb picks a free display itself and tells us which on the given descriptor.
    const screen = `${options.width ?? 1920}x${options.height ?? 1080}x24`;
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"], {
      env: baseEnv,
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    started.push(xvfb);
    const displayPipe = xvfb.stdio[3];
    if (!displayPipe || !("on" in displayPipe)) throw new Error("Xvfb gave no display descriptor");
    const display = `:${await firstLine(xvfb, displayPipe as NodeJS.ReadableStream, "the Xvfb display")}`;

    const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1", `--address=unix:dir=${runtime}`], {
      env: baseEnv,
      stdio: ["ignore", "pipe", "ignore"],
    });
    started.push(bus);
    const busAddress = await firstLine(bus, bus.stdout!, "the session bus address");

    const env: NodeJS.ProcessEnv = { ...baseEnv, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: busAddress };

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

    if (options.compositor) {
      const compositor = spawn("xcompmgr", [], { env, stdio: "ignore" });
      started.push(compositor);
      // It names the window through which it owns the compositing selection.
      await waitFor("the compositing manager", async () => {
        const { stdout } = await run("xwininfo", ["-root", "-children"], env);
        return stdout.includes('"xcompmgr"') ? true : undefined;
      });
    }

    return { env, display, dataHome, configHome, lockKeyring, unlockKeyring, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
