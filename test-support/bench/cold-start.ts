import { spawn } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { Builder, type WebDriver } from "selenium-webdriver";
import { stopProcess, waitFor, type DesktopSession } from "../desktop-session.ts";
import { freePort, shellBinary } from "../shell-driver.ts";
import { median } from "./median.ts";

// A launch is timed from the request that starts the process, polled the same way on both sides,
// and ends at the same event: the second animation frame after the content is on the page, when
// a frame with it has been drawn.

const ROUNDS = 3;

/** The browser that ships with WebKitGTK: a plain window with one web view and nothing of ours. */
function blankWindowBinary(): string {
  const found = readdirSync("/usr/lib")
    .map((folder) => join("/usr/lib", folder, "webkit2gtk-4.1", "MiniBrowser"))
    .find((candidate) => existsSync(candidate));
  if (!found) throw new Error("WebKitGTK's MiniBrowser is not installed under /usr/lib/<architecture>/webkit2gtk-4.1.");
  return found;
}

/** Times one launch: from the session request to `ready` answering true in the page. */
async function timeLaunch(session: DesktopSession, browserName: string, binary: string, args: string[], ready: string): Promise<number> {
  const port = await freePort();
  const service = spawn("WebKitWebDriver", [`--port=${port}`], { env: session.env, stdio: "ignore" });
  let driver: WebDriver | undefined;
  try {
    const serverUrl = `http://127.0.0.1:${port}`;
    await waitFor("WebKitWebDriver", () => fetch(`${serverUrl}/status`).then((response) => response.ok || undefined, () => undefined));
    const started = performance.now();
    driver = await new Builder()
      .usingServer(serverUrl)
      .withCapabilities({ browserName, "webkitgtk:browserOptions": { binary, args } })
      .build();
    const launched = driver;
    await waitFor(`${browserName} ready`, () => launched.executeAsyncScript<boolean>(ready).then((done) => done || undefined), 120_000);
    return performance.now() - started;
  } finally {
    await driver?.quit().catch(() => undefined);
    await stopProcess(service);
  }
}

/** The grid draws the cards near the window; each names its place among all of the library's. */
export const gridOf = (items: number) => `
  const done = arguments[arguments.length - 1];
  const card = document.querySelector('[role="list"][aria-label="Library"] [role="listitem"]');
  if (!card || card.getAttribute("aria-setsize") !== "${items}") done(false);
  else requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
`;

// The first paint of the blank page: a frame has been produced once a second animation frame runs.
const FIRST_PAINT = `
  const done = arguments[arguments.length - 1];
  if (document.readyState !== "complete") done(false);
  else requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
`;

export interface ColdStart {
  oursMs: number;
  blankMs: number;
}

/**
 * Medians of launches of the signed-in app to its grid of `items` mirrored items painted, and of
 * a blank WebKitGTK window to its first paint, taking turns so both see the same machine.
 */
export async function coldStart(session: DesktopSession, items: number): Promise<ColdStart> {
  const ours: number[] = [];
  const blank: number[] = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    blank.push(await timeLaunch(session, "MiniBrowser", blankWindowBinary(), ["--automation", "about:blank"], FIRST_PAINT));
    ours.push(await timeLaunch(session, "orvane-presenter", shellBinary, ["--automation"], gridOf(items)));
  }
  return { oursMs: median(ours), blankMs: median(blank) };
}
