import type { BrowserContext, Locator, Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { buildPageBundle, type PageBundle } from "./page-bundle.ts";
import type { RunOfShowPage } from "./runofshow-page.tsx";

// Dragging rows needs what jsdom lacks: real layout, real pointer events with the click the
// browser sends after them, focus that a moved element drops, and the list's width rule.
// The page is built like the app (React needs bundling) and served on 127.0.0.1.

type PageWindow = Window & { runOfShow: RunOfShowPage };

let bundle: PageBundle;
let browser: BrowserContext;
let page: Page;

beforeAll(async () => {
  bundle = await buildPageBundle("./runofshow-page.tsx", "run of show under test");
  browser = await bundle.launch({ width: 900, height: 800 });
});

afterAll(() => bundle?.close());

beforeEach(async () => {
  page = browser.pages()[0] ?? (await browser.newPage());
  await page.goto(`${bundle.origin}/`);
  await page.getByRole("list", { name: "Run of show" }).waitFor();
});

const planned = () => page.evaluate(() => (window as unknown as PageWindow).runOfShow.planned());
const grip = (title: string) => page.getByRole("button", { name: new RegExp(`^Reorder ${title},`) });
const rows = () => page.getByRole("list", { name: "Run of show" }).getByRole("listitem");

async function centreOf(locator: Locator): Promise<{ x: number; y: number }> {
  const box = (await locator.boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** Presses the centre of `from`, travels `dy` pixels in small steps and lets go. */
async function drag(from: Locator, dy: number, beforeRelease?: () => Promise<void>): Promise<void> {
  const start = await centreOf(from);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x, start.y + dy, { steps: Math.max(1, Math.ceil(Math.abs(dy) / 10)) });
  await beforeRelease?.();
  await page.mouse.up();
}

describe("the run of show in Chromium", () => {
  it("carries the first row past the last, showing the drop line, without opening the preview or selecting text", async () => {
    const last = rows().nth(3);
    const lastBox = (await last.boundingBox())!;
    const first = await centreOf(page.getByTitle("Look at Atrium flythrough"));
    await drag(page.getByTitle("Look at Atrium flythrough"), lastBox.y + lastBox.height + 10 - first.y, async () => {
      expect(await rows().nth(0).getAttribute("class")).toContain("ros-row--carried");
      expect(await last.evaluate((row) => getComputedStyle(row, "::after").content)).toBe('""');
    });
    expect(await planned()).toEqual(["b", "c", "d", "a"]);
    expect(await page.getByRole("dialog").count()).toBe(0);
    expect(await page.evaluate(() => getSelection()?.toString() ?? "")).toBe("");
    expect(await rows().evaluateAll((items) => items.some((row) => /carried|slot/.test(row.className)))).toBe(false);
  });

  it.each([
    ["on the title, 3 px opens the preview", "title", 3, true],
    ["on the grip, 3 px is a click that leaves the grip focused for the arrow keys", "grip", 3, false],
    ["on the grip, 5 px is a drag and opens nothing", "grip", 5, false],
  ])("a press %s", async (_case, surface, dy, opens) => {
    await drag(surface === "grip" ? grip("Bridge deck") : page.getByTitle("Look at Bridge deck"), dy);
    expect(await page.getByRole("dialog", { name: "Bridge deck" }).count()).toBe(opens ? 1 : 0);
    expect(await planned()).toEqual(["a", "b", "c", "d"]);
    if (surface === "grip") {
      expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? "")).toMatch(/^Reorder Bridge deck,/);
    }
  });

  it("walks a row down with the arrow keys, the grip keeping the focus and the page not scrolling", async () => {
    await grip("Atrium flythrough").focus();
    for (let press = 0; press < 3; press += 1) {
      await page.keyboard.press("ArrowDown");
      await page.waitForFunction(
        (name) => document.activeElement?.getAttribute("aria-label")?.startsWith(name) ?? false,
        "Reorder Atrium flythrough,",
      );
    }
    expect(await planned()).toEqual(["b", "c", "d", "a"]);
    expect(await page.evaluate(() => scrollY)).toBe(0);
  });

  it("hides the covers once the list is 320 px wide or narrower", async () => {
    const coverShown = () => rows().first().locator(".thumb").isVisible();
    expect(await coverShown()).toBe(true);
    await page.evaluate(() => document.getElementById("frame")!.style.setProperty("width", "300px"));
    await page.waitForFunction(() => getComputedStyle(document.querySelector(".ros-row .thumb")!).display === "none");
  });
});

describe("a run of show of twenty thousand items in Chromium", () => {
  const QUEUED = 20_000;
  /** A screenful of rows and those drawn around it. */
  const MOST_ROWS_DRAWN = 60;

  beforeEach(async () => {
    await page.goto(`${bundle.origin}/?items=${QUEUED}`);
    await rows().first().waitFor();
  });

  it("draws a bounded number of rows and reaches the last one by scrolling", async () => {
    expect(await rows().count()).toBeLessThanOrEqual(MOST_ROWS_DRAWN);
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await grip("Item 19999").waitFor();
    expect(await grip("Item 19999").getAttribute("aria-label")).toContain(`position ${QUEUED} of ${QUEUED}`);
    expect(await rows().count()).toBeLessThanOrEqual(MOST_ROWS_DRAWN);
  });

  it("drops a row carried far down the list into the gap under the pointer", async () => {
    await page.evaluate(() => window.scrollTo(0, 60_000));
    const title = await page
      .waitForFunction(() => {
        const titles = [...document.querySelectorAll<HTMLElement>(".ros-row")].filter((row) => row.getBoundingClientRect().top > 100);
        return titles[0]?.querySelector("[title^='Look at ']")?.getAttribute("title")?.replace("Look at ", "");
      })
      .then((handle) => handle.jsonValue() as Promise<string>);
    const id = `item-${Number(title.replace("Item ", ""))}`;
    const from = (await planned()).indexOf(id);
    const row = (await page.locator(".ros-row", { has: page.getByTitle(`Look at ${title}`) }).boundingBox())!;
    // Two rows and their 6 px gaps down, and a little more: past the middle of the row two below.
    await drag(page.getByTitle(`Look at ${title}`), 2 * (row.height + 6) + 8);
    expect((await planned()).indexOf(id)).toBe(from + 2);
  });

  it("walks a row down past the first screenful with the arrow keys, the grip keeping the focus", async () => {
    await grip("Item 00000").focus();
    for (let press = 1; press <= 30; press += 1) {
      await page.keyboard.press("ArrowDown");
      await page.waitForFunction(
        (position) => document.activeElement?.getAttribute("aria-label")?.startsWith(`Reorder Item 00000, position ${position} `) ?? false,
        press + 1,
      );
    }
    expect((await planned()).indexOf("item-0")).toBe(30);
    expect(await rows().count()).toBeLessThanOrEqual(MOST_ROWS_DRAWN);
  });

  it("keeps the focus inside the preview while it is open and gives it back to the row that opened it", async () => {
    const opener = page.getByTitle("Look at Item 00002");
    await opener.focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: "Item 00002" });
    await dialog.waitFor();
    const insideDialog = () => dialog.evaluate((panel) => panel.contains(document.activeElement));
    for (const key of ["Tab", "Tab", "Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab"]) {
      await page.keyboard.press(key);
      expect(await insideDialog()).toBe(true);
    }
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await opener.evaluate((button) => button === document.activeElement)).toBe(true);
  });
});
