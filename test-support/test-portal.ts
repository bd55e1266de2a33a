import { spawn, type ChildProcess } from "node:child_process";
import { fileURLToPath } from "node:url";
import { stopProcess, waitFor } from "./desktop-session.ts";

/** Where `make build` leaves the stand-in for the desktop's GlobalShortcuts portal. */
export const testPortalBinary = fileURLToPath(new URL("../build/shell/orvane-test-portal", import.meta.url));

/** The desktop's shortcuts portal on a session's private bus, driven by the test. */
export interface TestPortal {
  /** The desktop presses and releases a bound key. */
  activate(id: string): void;
  /** Another program on the bus sends the portal's signals for that key. */
  activateAsStranger(id: string): void;
  /** The rep gives a bound key another trigger in the desktop's settings. */
  retrigger(id: string, trigger: string): void;
  /** The desktop ends the session by itself. */
  closeSession(): void;
  /** Waits until the portal printed a line that starts with `prefix`, and answers it. */
  line(prefix: string): Promise<string>;
  /** Waits until the portal printed `count` lines that start with `prefix`. */
  lines(prefix: string, count: number): Promise<string[]>;
  stop(): Promise<void>;
}

/** `version` 1 is a portal from before the desktop's own dialog for the keys. */
export async function startTestPortal(env: NodeJS.ProcessEnv, version: 1 | 2 = 2): Promise<TestPortal> {
  const child: ChildProcess = spawn(testPortalBinary, [`--version=${version}`], { env, stdio: ["pipe", "pipe", "inherit"] });
  const lines: string[] = [];
  let partial = "";
  child.stdout!.on("data", (chunk: Buffer) => {
    const parts = (partial + chunk.toString()).split("\n");
    partial = parts.pop() ?? "";
    lines.push(...parts);
  });
  const line = (prefix: string) => waitFor(`the portal to say "${prefix}"`, () => lines.find((seen) => seen.startsWith(prefix)));
  const said = (prefix: string, count: number) =>
    waitFor(`the portal to say "${prefix}" ${count} times`, () => {
      const found = lines.filter((seen) => seen.startsWith(prefix));
      return found.length >= count ? found : undefined;
    });
  const send = (command: string) => child.stdin!.write(`${command}\n`);
  const portal: TestPortal = {
    activate: (id) => send(`activate ${id}`),
    activateAsStranger: (id) => send(`activate-stranger ${id}`),
    retrigger: (id, trigger) => send(`retrigger ${id} ${trigger}`),
    closeSession: () => send("close-session"),
    line,
    lines: said,
    stop: () => stopProcess(child),
  };
  try {
    await line("ready");
    return portal;
  } catch (error) {
    await portal.stop();
    throw error;
  }
}
