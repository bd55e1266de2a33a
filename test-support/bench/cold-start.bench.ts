import { spawn } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { Builder, type WebDriver } from "selenium-webdriver";
import { libraryServerUrl } from "../../app/build-settings.ts";
import { startDesktopSession, stopProcess, waitFor, type DesktopSession } from "../desktop-session.ts";
import { freePort, shellBinary } from "../shell-driver.ts";
import { signIn } from "../faults/app-process.ts";
import { startLibraryServer } from "../faults/library-server.ts";
import { startFaultProxy } from "../faults/fault-proxy.ts";
import { mirroredCount } from "../faults/mirror-check.ts";
import { median } from "./median.ts";

// From the app's process start to its library grid of 1,000 mirrored items painted (signed in),
// against a blank WebKitGTK window's first paint. Both are started by WebKitWebDriver, timed from
// the request that launches the process, polled the same way, and end at the same event: the
// second animation frame after the content is on the page, when a frame with it has been drawn.

const ITEMS = 1000;
const ROUNDS = 3;
const GOAL = 1.3;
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
    const session = driver;
    await waitFor(`${browserName} ready`, () => session.executeAsyncScript<boolean>(ready).then((done) => done || undefined), 120_000);
    return performance.now() - started;
  } finally {
    await driver?.quit().catch(() => undefined);
    await stopProcess(service);
  }
}

// The grid draws the cards near the window; each names its place among all of the library's.
const GRID_READY = `
  const done = arguments[arguments.length - 1];
  const card = document.querySelector('[role="list"][aria-label="Library"] [role="listitem"]');
  if (!card || card.getAttribute("aria-setsize") !== "${ITEMS}") done(false);
  else requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
`;
// The first paint of the blank page: a frame has been produced once a second animation frame runs.
const FIRST_PAINT = `
  const done = arguments[arguments.length - 1];
  if (document.readyState !== "complete") done(false);
  else requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
`;

async function main(): Promise<void> {
  const port = Number(new URL(libraryServerUrl).port || 80);
  const server = await startLibraryServer({ generated: ITEMS, sizes: [1_500, 4_000] }, `http://127.0.0.1:${port}`);
  const proxy = await startFaultProxy(port, () => server.port);
  const session = await startDesktopSession();
  try {
    const manifest = await server.manifest();
    // Signed in and mirrored once, then closed the way WebDriver closes it.
    const port = await freePort();
    const service = spawn("WebKitWebDriver", [`--port=${port}`], { env: session.env, stdio: "ignore" });
    try {
      await waitFor("WebKitWebDriver", () => fetch(`http://127.0.0.1:${port}/status`).then((response) => response.ok || undefined, () => undefined));
      const driver = await new Builder()
        .usingServer(`http://127.0.0.1:${port}`)
        .withCapabilities({ browserName: "orvane-presenter", "webkitgtk:browserOptions": { binary: shellBinary, args: ["--automation"] } })
        .build();
      await signIn(driver);
      await waitFor("every item mirrored", () => (mirroredCount(session.dataHome, manifest) === manifest.items.length ? true : undefined), 900_000);
      await waitFor("the grid", () => driver.executeAsyncScript<boolean>(GRID_READY).then((done) => done || undefined), 120_000);
      await driver.quit();
    } finally {
      await stopProcess(service);
    }

    const ours: number[] = [];
    const blank: number[] = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      blank.push(await timeLaunch(session, "MiniBrowser", blankWindowBinary(), ["--automation", "about:blank"], FIRST_PAINT));
      ours.push(await timeLaunch(session, "orvane-presenter", shellBinary, ["--automation"], GRID_READY));
    }
    const oursMs = median(ours);
    const blankMs = median(blank);
    console.log(
      `cold start: grid of ${ITEMS} mirrored items ${oursMs.toFixed(0)} ms vs blank WebKitGTK window first paint ${blankMs.toFixed(0)} ms: ` +
        `ratio ${(oursMs / blankMs).toFixed(2)} (goal at most ${GOAL})`,
    );
  } finally {
    await session.stop();
    await proxy.close();
    await server.close();
  }
}

await main();
