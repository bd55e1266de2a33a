import { execFile } from "node:child_process";
import { createConnection, createServer, type Server, type Socket } from "node:net";
import { promisify } from "node:util";
import { startTestServer, type TestServer } from "@orvane/server/src/testing.ts";
import { By, type WebDriver } from "selenium-webdriver";
import { startDesktopSession, waitFor, type DesktopSession, type DisplayBackend } from "../../../test-support/desktop-session.ts";
import { shellBinary, startShellDriver, type ShellDriver } from "../../../test-support/shell-driver.ts";
import { libraryServerUrl } from "../../build-settings.ts";

// The real shell, with the bundle it embeds, in a private desktop against the reference server
// with the demo catalogue. A fresh data folder means nothing is on the laptop at sign-in.

export const DEADLINE_MS = 120_000;

interface Relay {
  /** Refuses connections and cuts the open ones: to the app the server is gone. */
  pause(): Promise<void>;
  resume(): Promise<void>;
  close(): Promise<void>;
}

/** A library and one profile signed in to nothing yet: what most suites need. */
export interface AppSession extends Profile {
  readonly server: TestServer;
}

/**
 * The bundle and the shell have the server's address compiled in, while the test server takes
 * an ephemeral port. Relaying the built port to it keeps one shared build for every suite; the
 * Host header passes through, so the addresses the server signs name the built origin too.
 */
async function relay(fromPort: number, toPort: number): Promise<Relay> {
  const sockets = new Set<Socket>();
  let listening: Server | null = null;

  function listen(): Promise<void> {
    const relayServer = createServer((incoming) => {
      const outgoing = createConnection({ host: "127.0.0.1", port: toPort });
      for (const socket of [incoming, outgoing]) {
        sockets.add(socket);
        socket.once("close", () => sockets.delete(socket));
      }
      incoming.on("error", () => outgoing.destroy());
      outgoing.on("error", () => incoming.destroy());
      incoming.pipe(outgoing).pipe(incoming);
    });
    return new Promise((resolve, reject) => {
      relayServer.once("error", (error: NodeJS.ErrnoException) =>
        reject(
          error.code === "EADDRINUSE"
            ? new Error(`port ${fromPort}, where the app is built to find the library server, is taken; stop what listens there (a running make demo?) and run again`)
            : error,
        ),
      );
      relayServer.listen(fromPort, "127.0.0.1", () => {
        listening = relayServer;
        resolve();
      });
    });
  }

  // Closing waits for open connections, so the ones a keep-alive client left are cut first.
  function pause(): Promise<void> {
    const running = listening;
    listening = null;
    if (!running) return Promise.resolve();
    sockets.forEach((socket) => socket.destroy());
    return new Promise((done) => running.close(() => done()));
  }

  await listen();
  return { pause, resume: () => (listening ? Promise.resolve() : listen()), close: pause };
}

export interface ProfileOptions {
  /** The shell to start; the one `make build` left by default. */
  readonly binary?: string;
  /** Added to the desktop's environment for the shell. */
  readonly env?: NodeJS.ProcessEnv;
  /** Runs a compositing manager on the desktop, as every mainstream desktop does. */
  readonly compositor?: boolean;
  /** The windowing system of the desktop; X11 by default. */
  readonly backend?: DisplayBackend;
  /** Runs before the shell starts, with the desktop's environment, so the shell finds what it starts. */
  readonly beforeShell?: (env: NodeJS.ProcessEnv) => Promise<() => Promise<void>>;
}

export interface AppSessionOptions extends ProfileOptions {
  /** The library behind the relay; the demo catalogue by default. */
  readonly demoCatalogue?: boolean;
}

/** The reference library with one rep, reachable at the address the app was built with. */
export interface Library {
  readonly server: TestServer;
  /** Takes the library off the network and brings it back, its data kept. */
  disconnect(): Promise<void>;
  reconnect(): Promise<void>;
  stop(): Promise<void>;
}

/** One laptop: a private desktop with its own home and data folders, and the shell under WebDriver. */
export interface Profile {
  readonly desktop: DesktopSession;
  readonly driver: WebDriver;
  /** Runs an X client (xdotool) on the profile's display and answers what it printed. */
  x(command: string, ...args: string[]): Promise<string>;
  stop(): Promise<void>;
}

/** Undoes what was started so far, last first, when a later step fails or the caller is done. */
function unwinder() {
  const steps: (() => Promise<void>)[] = [];
  return {
    push: (step: () => Promise<void>) => steps.push(step),
    // Every step runs even when one before it fails, so a failed stop never leaves the library
    // server holding its port for the next test; the first failure is then reported.
    stop: async () => {
      const failures: unknown[] = [];
      for (const step of steps.splice(0).reverse()) await step().catch((error: unknown) => failures.push(error));
      if (failures.length > 0) throw failures[0];
    },
  };
}

export async function startLibrary(options: { demoCatalogue?: boolean } = {}): Promise<Library> {
  const server = await startTestServer({
    accounts: { rep: { role: "rep", name: "Riley Rep" } },
    demoCatalogue: options.demoCatalogue ?? true,
  });
  const stack = unwinder();
  stack.push(() => server.close());
  try {
    const forwarder = await relay(Number(new URL(libraryServerUrl).port || 80), Number(new URL(server.baseUrl).port));
    stack.push(() => forwarder.close());
    return { server, disconnect: forwarder.pause, reconnect: forwarder.resume, stop: stack.stop };
  } catch (error) {
    await stack.stop();
    throw error;
  }
}

export async function openProfile(options: ProfileOptions = {}): Promise<Profile> {
  const stack = unwinder();
  try {
    const desktop = await startDesktopSession({ compositor: options.compositor ?? false, backend: options.backend });
    stack.push(() => desktop.stop());
    if (options.beforeShell) stack.push(await options.beforeShell(desktop.env));
    const shell: ShellDriver = await startShellDriver(
      { ...desktop, env: { ...desktop.env, ...options.env } },
      options.binary ?? shellBinary,
    );
    stack.push(() => shell.stop());
    const x = async (command: string, ...args: string[]) =>
      (await promisify(execFile)(command, args, { env: desktop.env })).stdout.trim();
    return { desktop, driver: shell.driver, x, stop: stack.stop };
  } catch (error) {
    await stack.stop();
    throw error;
  }
}

/** A library with one rep, the relay to it, a private desktop and the shell under WebDriver. */
export async function startAppSession(options: AppSessionOptions = {}): Promise<AppSession> {
  const library = await startLibrary(options);
  try {
    const profile = await openProfile(options);
    return {
      ...profile,
      server: library.server,
      // The library stops even when the desktop's teardown fails, so its port is free for the next test.
      stop: async () => {
        try {
          await profile.stop();
        } finally {
          await library.stop();
        }
      },
    };
  } catch (error) {
    await library.stop();
    throw error;
  }
}

export function invoke<T>(driver: WebDriver, command: string): Promise<T> {
  return driver.executeAsyncScript<T>(
    `const done = arguments[arguments.length - 1];
     window.__ORVANE_BRIDGE__.invoke(arguments[0], {}).then(done, (error) => done({ failed: String(error) }));`,
    command,
  );
}

export async function isShown(driver: WebDriver, css: string): Promise<boolean> {
  return (await driver.findElements(By.css(css))).length > 0;
}

/** Fills the sign-in form as the rep; `beforeSubmit` runs in the page before the form is sent. */
export async function signInAsRep(app: Pick<AppSession, "driver" | "server">, beforeSubmit?: string): Promise<void> {
  const { driver, server } = app;
  const email = await waitFor("the sign-in form", () => driver.findElements(By.id("login-email")).then((found) => found[0]), DEADLINE_MS);
  if (beforeSubmit) await driver.executeScript(beforeSubmit);
  await email.sendKeys(server.accounts.rep!.email);
  await driver.findElement(By.id("login-password")).sendKeys(server.accounts.rep!.password);
  await driver.findElement(By.css("button[type=submit]")).click();
}

export function waitForLibraryGrid(driver: WebDriver): Promise<true> {
  return waitFor("the library grid", async () => ((await isShown(driver, '[role="list"][aria-label="Library"]')) ? true : undefined), DEADLINE_MS);
}

/** A button by its visible label or its accessible name; the label may sit in a part of the button beside a count. */
export function buttonLabelled(driver: WebDriver, label: string) {
  const text = JSON.stringify(label);
  return waitFor(
    `the button "${label}"`,
    () =>
      driver
        .findElements(By.xpath(`//button[normalize-space()=${text} or @aria-label=${text} or .//span[normalize-space()=${text}]]`))
        .then((found) => found[0]),
    DEADLINE_MS,
  );
}
