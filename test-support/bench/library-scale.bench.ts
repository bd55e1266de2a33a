import { By, Key, type WebDriver } from "selenium-webdriver";
import { updateItem } from "../../server/src/services/catalog.ts";
import { startDesktopSession, waitFor, type DesktopSession } from "../desktop-session.ts";
import { startShellDriver } from "../shell-driver.ts";
import { APP_DEADLINE_MS, appPids, signIn } from "../faults/app-process.ts";
import type { LibraryServer } from "../faults/library-server.ts";
import { withLibrary, type BenchLibrary } from "./bench-library.ts";
import { allRecorded } from "./all-recorded.ts";
import { coldStart, gridOf, type ColdStart } from "./cold-start.ts";
import { median } from "./median.ts";
import { residentMiB, webProcesses } from "./processes.ts";

// The library at the size a rep of a large company carries (items with 1.5 to 4 KB of metadata
// each), measured in the desktop app at 200, 1,000, 5,000 and 20,000 items. The goals compare
// 20,000 with 200, where a grid draws as much as the window shows whatever the library holds;
// the curve over 1,000, 5,000 and 20,000 shows at a glance how the cost grows.
//
// Per size the rep signs in to an empty catalogue, the whole library is published while the app
// is open and the window regains focus, so the first mirror of all of it runs behind the open
// grid; during it, items are renamed and the window focused again (changed item). Once it is
// mirrored: keystrokes in the search, a scroll, the web process's memory, and cold starts.

const BASE = 200;
const SIZES = [BASE, 1_000, 5_000, 20_000] as const;
const LARGE = 20_000;
const COLD_START_GOALS = new Map([[1_000, 1.3], [LARGE, 1.5]]);
const FRAME_MS = 16.7;
const SCROLL_GOAL = 1.1;
const MEMORY_GOAL = 1.5;
const CHANGED_GOAL = 1.2;
const KEYSTROKE_ROUNDS = 5;
const CHANGED_ROUNDS = 3;
/** Per connection while an item is renamed, so the first mirror is still running, even at 200 items. */
const MIRROR_HELD_BYTES_PER_SECOND = 16 * 1024;
const LIBRARY = '[role="list"][aria-label="Library"]';

/** Focus to the grid showing the new title, two frames after it is in the page. */
const FOCUS_TO_TITLE = `
  const [title, done] = arguments;
  const grid = () => document.querySelector('${LIBRARY}');
  const started = performance.now();
  window.dispatchEvent(new Event("focus"));
  const look = () => {
    if (grid()?.textContent.includes(title)) requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - started)));
    else requestAnimationFrame(look);
  };
  look();
`;

/**
 * Arms a timing for the next key in the search: from its keydown to the second frame after the
 * grid holds another set of items (its count or its first card changed).
 */
const ARM_KEYSTROKE = `
  const signature = () => {
    const card = document.querySelector('${LIBRARY} [role="listitem"]');
    return card ? card.getAttribute("aria-setsize") + ":" + card.dataset.key : "empty";
  };
  const before = signature();
  window.__keystrokeMs = null;
  document.querySelector('input[type="search"]').addEventListener("keydown", () => {
    const started = performance.now();
    const look = () => {
      if (signature() !== before) requestAnimationFrame(() => requestAnimationFrame(() => (window.__keystrokeMs = performance.now() - started)));
      else requestAnimationFrame(look);
    };
    look();
  }, { once: true, capture: true });
`;

/** A rep's scroll down the grid and back, a fixed distance per frame; answers the frame intervals. */
const SCROLL = `
  const done = arguments[arguments.length - 1];
  const FRAMES = 120, STEP = 100;
  window.scrollTo(0, 0);
  const stamps = [];
  const tick = (now) => {
    stamps.push(now);
    if (stamps.length > FRAMES) return done(stamps.slice(1).map((at, index) => at - stamps[index]));
    window.scrollBy(0, stamps.length <= FRAMES / 2 ? STEP : -STEP);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
`;

interface Measured {
  items: number;
  changedMs: number;
  keystrokeMs: number;
  frameMs: number;
  longestFrameMs: number;
  memoryAfterStartMiB: number;
  memoryMiB: number;
  coldStart: ColdStart | null;
}

const webProcessMiB = (session: DesktopSession) => webProcesses(appPids(session)).reduce((sum, pid) => sum + residentMiB(pid), 0);

async function changedItem(driver: WebDriver, server: LibraryServer, round: number): Promise<number> {
  // Read in one script: the grid redraws its cards as the mirror runs, so a card found by one
  // request may be gone by the next.
  const itemId = await driver.executeScript<string | null>(
    `const card = [...document.querySelectorAll('${LIBRARY} [role="listitem"]')].find((card) => !card.textContent.includes("A changed title"));
     return card ? card.dataset.key : null;`,
  );
  if (!itemId) throw new Error("the grid shows no item to rename");
  // Sorts first, so it stays in the window wherever the grid orders by title.
  const title = `A changed title ${round + 1}`;
  await server.change((ctx) => updateItem(ctx, itemId, { title }));
  return driver.executeAsyncScript<number>(FOCUS_TO_TITLE, title);
}

async function keystrokes(driver: WebDriver): Promise<number[]> {
  const search = await driver.findElement(By.css('input[type="search"]'));
  const times: number[] = [];
  // A digit narrows the library to the titles holding it, still more than a screenful at 200
  // items, so both sizes draw a full window of new cards; Backspace brings every item back.
  for (let round = 0; round < KEYSTROKE_ROUNDS; round += 1) {
    for (const key of ["1", Key.BACK_SPACE]) {
      await driver.executeScript(ARM_KEYSTROKE);
      await search.sendKeys(key);
      times.push(await waitFor("the grid after a keystroke", () => driver.executeScript<number | null>("return window.__keystrokeMs;").then((ms) => ms ?? undefined)));
    }
  }
  return times;
}

async function measure(items: number, { server, proxy }: BenchLibrary): Promise<Measured> {
  const session = await startDesktopSession();
  try {
    const shell = await startShellDriver(session);
    let measured: Omit<Measured, "coldStart">;
    try {
      const { driver } = shell;
      await driver.manage().setTimeouts({ script: APP_DEADLINE_MS });
      await signIn(driver);
      await waitFor("the empty library", () => driver.findElements(By.css('input[type="search"]')).then((found) => found[0]), APP_DEADLINE_MS);

      proxy.throttle(MIRROR_HELD_BYTES_PER_SECOND);
      await server.change(async (ctx) => {
        const drafts = await ctx.db.all<{ id: string }>("SELECT id FROM items WHERE status = 'draft'");
        await ctx.db.transaction(async () => {
          for (const { id } of drafts) await updateItem(ctx, id, { status: "published" });
        });
      });
      await driver.executeScript('window.dispatchEvent(new Event("focus"));');
      await waitFor("the published library", () => driver.executeAsyncScript<boolean>(gridOf(items)).then((done) => done || undefined), APP_DEADLINE_MS);
      const changed: number[] = [];
      for (let round = 0; round < CHANGED_ROUNDS; round += 1) changed.push(await changedItem(driver, server, round));
      proxy.throttle(null);

      const manifest = await server.manifest();
      await allRecorded(session.dataHome, manifest, 1_800_000);
      const memoryAfterStartMiB = webProcessMiB(session);
      const typed = await keystrokes(driver);
      const intervals = await driver.executeAsyncScript<number[]>(SCROLL);
      measured = {
        items,
        changedMs: median(changed),
        keystrokeMs: median(typed),
        frameMs: median(intervals),
        longestFrameMs: Math.max(...intervals),
        memoryAfterStartMiB,
        memoryMiB: webProcessMiB(session),
      };
    } finally {
      await shell.stop().catch(() => undefined);
    }
    return { ...measured, coldStart: items === BASE ? null : await coldStart(session, items) };
  } finally {
    await session.stop();
  }
}

const results: Measured[] = [];
for (const items of SIZES) {
  results.push(await withLibrary({ generated: items, sizes: [1_500, 4_000], metadata: true, drafts: true }, (library) => measure(items, library)));
}
const at = (items: number) => results.find((result) => result.items === items)!;
const base = at(BASE);
const large = at(LARGE);
const ms = (value: number) => `${value.toFixed(1)} ms`;

for (const [items, goal] of COLD_START_GOALS) {
  const { oursMs, blankMs } = at(items).coldStart!;
  console.log(
    `cold start: grid of ${items} mirrored items painted ${oursMs.toFixed(0)} ms vs blank WebKitGTK window first paint ${blankMs.toFixed(0)} ms: ` +
      `ratio ${(oursMs / blankMs).toFixed(2)} (goal at most ${goal})`,
  );
}
console.log(
  `search keystroke: to the grid painted, ${LARGE} items ${ms(large.keystrokeMs)} vs ${BASE} items ${ms(base.keystrokeMs)}: ` +
    `difference ${ms(large.keystrokeMs - base.keystrokeMs)} (goal at most ${FRAME_MS} ms)`,
);
console.log(
  `scroll: median frame interval, ${LARGE} items ${ms(large.frameMs)} vs ${BASE} items ${ms(base.frameMs)} (longest ${ms(large.longestFrameMs)} vs ${ms(base.longestFrameMs)}): ` +
    `ratio ${(large.frameMs / base.frameMs).toFixed(2)} (goal at most ${SCROLL_GOAL})`,
);
console.log(
  `web process memory: after a search and a scroll, ${LARGE} items ${large.memoryMiB.toFixed(0)} MiB vs ${BASE} items ${base.memoryMiB.toFixed(0)} MiB ` +
    `(after start ${large.memoryAfterStartMiB.toFixed(0)} vs ${base.memoryAfterStartMiB.toFixed(0)} MiB): ratio ${(large.memoryMiB / base.memoryMiB).toFixed(2)} (goal at most ${MEMORY_GOAL})`,
);
console.log(
  `changed item: window focus to the grid showing it during the first mirror, ${LARGE} items ${ms(large.changedMs)} vs ${BASE} items ${ms(base.changedMs)}: ` +
    `ratio ${(large.changedMs / base.changedMs).toFixed(2)} (goal at most ${CHANGED_GOAL})`,
);
const curve = results.filter((result) => result.items !== BASE);
const line = (what: string, figure: (result: Measured) => string) =>
  console.log(`scale: ${what} at ${curve.map((result) => `${result.items}: ${figure(result)}`).join(", ")}`);
line("cold start", (result) => `${result.coldStart!.oursMs.toFixed(0)} ms`);
line("search keystroke", (result) => ms(result.keystrokeMs));
line("scroll frame interval", (result) => ms(result.frameMs));
line("web process memory", (result) => `${result.memoryAfterStartMiB.toFixed(0)} / ${result.memoryMiB.toFixed(0)} MiB`);
line("changed item", (result) => ms(result.changedMs));
