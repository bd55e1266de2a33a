import { execFile, spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { promisify } from "node:util";
import { Builder, type WebDriver } from "selenium-webdriver";
import { stopProcess, waitFor } from "../../../test-support/desktop-session.ts";
import { freePort } from "../../../test-support/shell-driver.ts";

// The copy a restart started is nobody's child under test: it is found by the name it holds on the
// desktop's session bus, and driven by attaching a second WebDriver to the inspector address it
// inherited from the copy it replaced.

const run = promisify(execFile);
const APP_ID = "com.orvanestudios.presenter";

/** The process holding the application's name on the session bus of `env`, or null when none does. */
export async function sessionOwner(env: NodeJS.ProcessEnv): Promise<number | null> {
  try {
    const { stdout } = await run(
      "gdbus",
      ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", APP_ID],
      { env },
    );
    const pid = /uint32 (\d+)/.exec(stdout)?.[1];
    return pid ? Number(pid) : null;
  } catch {
    return null;
  }
}

/** Whether a process is running, as opposed to gone or ended and not yet reaped. */
export function isRunning(pid: number): boolean {
  try {
    return !/^\d+ \(.*\) Z /.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

/** The address WebDriver reaches a process's web views at, from the environment it started with. */
export function inspectorAddress(pid: number): string {
  const variables = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
  const address = variables.find((variable) => variable.startsWith("WEBKIT_INSPECTOR_SERVER="))?.split("=")[1];
  if (!address) throw new Error(`process ${pid} was not started for automation`);
  return address;
}

/** A WebDriver session on a shell that is already running, and the way to end both. */
export async function attachDriver(env: NodeJS.ProcessEnv, pid: number): Promise<{ driver: WebDriver; stop(): Promise<void> }> {
  const port = await freePort();
  const service = spawn("WebKitWebDriver", [`--port=${port}`, `--target=${inspectorAddress(pid)}`], { env, stdio: "ignore" });
  const serverUrl = `http://127.0.0.1:${port}`;
  const stop = async () => {
    await stopProcess(service);
    if (isRunning(pid)) process.kill(pid, "SIGTERM");
    await waitFor("the restarted shell to end", async () => (isRunning(pid) ? undefined : true));
  };
  try {
    await waitFor("WebKitWebDriver", () => fetch(`${serverUrl}/status`).then((response) => (response.ok ? true : undefined), () => undefined));
    const driver = await new Builder().usingServer(serverUrl).withCapabilities({ browserName: "orvane-presenter" }).build();
    return { driver, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
