import { execFile, spawn } from "node:child_process";
import { readdirSync, readFileSync, readlinkSync } from "node:fs";
import { promisify } from "node:util";
import { By, type WebDriver } from "selenium-webdriver";
import { waitFor, type DesktopSession } from "../desktop-session.ts";
import { shellBinary } from "../shell-driver.ts";
import { REP } from "./library-server.ts";

export const APP_DEADLINE_MS = 120_000;

/**
 * The app's own process in this desktop, whoever started it (WebKitWebDriver or us): the shell
 * binary running with this session's data folder. Its web processes are other binaries.
 */
export function appPids(session: DesktopSession): number[] {
  const marker = `XDG_DATA_HOME=${session.dataHome}\0`;
  const pids: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) !== shellBinary) continue;
      if (!readFileSync(`/proc/${entry}/environ`, "latin1").includes(marker)) continue;
      pids.push(Number(entry));
    } catch {
      // Ended meanwhile, or not ours to read.
    }
  }
  return pids;
}

const alive = (pid: number) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

/** SIGKILL to the app, as a crash or a pulled plug would end it; waits until it is gone. */
export async function killApp(session: DesktopSession): Promise<number> {
  const pids = appPids(session);
  for (const pid of pids) process.kill(pid, "SIGKILL");
  await waitFor("the killed app to be gone", () => (pids.some(alive) ? undefined : true));
  return pids.length;
}

/** Starts the app the way a rep does, without automation; it restores its own session. */
export async function launchApp(session: DesktopSession): Promise<void> {
  const child = spawn(shellBinary, [], { env: session.env, stdio: "ignore", detached: false });
  child.unref();
  await waitFor("the app's process", () => (appPids(session).length > 0 ? true : undefined));
}

export function x(session: DesktopSession, command: string, ...args: string[]): Promise<string> {
  return promisify(execFile)(command, args, { env: session.env })
    .then(({ stdout }) => stdout.trim())
    .catch(() => "");
}

/** The Stage's X window, when one is open; its title ends with "— Stage". */
export async function stageWindowOpen(session: DesktopSession): Promise<boolean> {
  return (await x(session, "xdotool", "search", "--name", "— Stage")) !== "";
}

export async function isShown(driver: WebDriver, css: string): Promise<boolean> {
  return (await driver.findElements(By.css(css))).length > 0;
}

export async function signIn(driver: WebDriver, account: { email: string; password: string } = REP): Promise<void> {
  const email = await waitFor("the sign-in form", () => driver.findElements(By.id("login-email")).then((found) => found[0]), APP_DEADLINE_MS);
  await email.sendKeys(account.email);
  await driver.findElement(By.id("login-password")).sendKeys(account.password);
  await driver.findElement(By.css("button[type=submit]")).click();
}

export function waitForLibraryGrid(driver: WebDriver): Promise<true> {
  return waitFor("the library grid", async () => ((await isShown(driver, '[role="list"][aria-label="Library"]')) ? true : undefined), APP_DEADLINE_MS);
}

/** A button by its visible label, which may sit in a part of the button beside a count. */
export function button(driver: WebDriver, label: string) {
  const text = JSON.stringify(label);
  return waitFor(`the button "${label}"`, () =>
    driver.findElements(By.xpath(`//button[normalize-space()=${text} or .//span[normalize-space()=${text}]]`)).then((found) => found[0]),
  );
}
