import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { buildPageBundle, type PageBundle } from "./page-bundle.ts";

// Twenty thousand items in the library grid: what only a real layout shows is how many cards
// exist, where the Tab key goes next and where the window scrolls back to.

const LIBRARY_SIZE = 20_000;
/** A screenful of cards and the rows drawn around it; far below what the library holds. */
const MOST_CARDS_DRAWN = 60;

let bundle: PageBundle;
let browser: BrowserContext;
let page: Page;

beforeAll(async () => {
  bundle = await buildPageBundle("./library-page.tsx", "library under test");
  browser = await bundle.launch({ width: 1280, height: 800 });
});

afterAll(() => bundle?.close());

beforeEach(async () => {
  page = browser.pages()[0] ?? (await browser.newPage());
  await page.goto(`${bundle.origin}/`);
  await page.getByRole("list", { name: "Library" }).getByRole("listitem").first().waitFor();
});

const grid = () => page.getByRole("list", { name: "Library" });
const cardsDrawn = () => grid().getByRole("listitem").count();
const focusedLabel = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? "");
const title = (index: number) => `Item ${String(index).padStart(5, "0")}`;

describe("the library grid at twenty thousand items", () => {
  it("draws a bounded number of cards, counts every item and announces each card's place", async () => {
    expect(await cardsDrawn()).toBeLessThanOrEqual(MOST_CARDS_DRAWN);
    await expect.poll(() => page.getByRole("button", { name: `Add ${LIBRARY_SIZE}` }).count()).toBe(1);
    const first = grid().getByRole("listitem").first();
    expect(await first.getAttribute("aria-setsize")).toBe(String(LIBRARY_SIZE));
    expect(await first.getAttribute("aria-posinset")).toBe("1");

    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await page.getByRole("button", { name: title(LIBRARY_SIZE - 1), exact: true }).waitFor();
    expect(await cardsDrawn()).toBeLessThanOrEqual(MOST_CARDS_DRAWN);
  });

  it("lays out as many columns as the window has room for, as the grid rule of every card would", async () => {
    const columns = () =>
      grid()
        .getByRole("listitem")
        .evaluateAll((cards) => new Set(cards.map((card) => Math.round(card.getBoundingClientRect().left))).size);
    expect(await columns()).toBe(3);
    await page.setViewportSize({ width: 1900, height: 800 });
    await expect.poll(columns).toBe(5);
    await page.setViewportSize({ width: 1280, height: 800 });
    await expect.poll(columns).toBe(3);
  });

  it("walks the cards in reading order with the Tab key, well past the first screenful", async () => {
    await page.getByRole("button", { name: `Add ${title(0)} to your run of show` }).focus();
    const walked: string[] = [];
    for (let press = 0; press < 80; press += 1) {
      await page.keyboard.press("Tab");
      walked.push(await focusedLabel());
    }
    const opened = walked.filter((label) => label.startsWith("Item "));
    expect(opened).toEqual(Array.from({ length: 40 }, (_, index) => title(index)));
    expect(await page.evaluate(() => window.scrollY)).toBeGreaterThan(2_000);
    expect(await cardsDrawn()).toBeLessThanOrEqual(MOST_CARDS_DRAWN);
  });

  it("comes back from an opened item to the same place, with the focus on the card it was opened from", async () => {
    await page.evaluate(() => window.scrollTo(0, 120_000));
    await expect.poll(() => page.evaluate(() => window.scrollY)).toBeGreaterThan(119_000);
    // A card wholly in the window, so that pressing it scrolls nothing.
    const opened = await page
      .waitForFunction(() => {
        const cards = [...document.querySelectorAll<HTMLElement>(".media-card__main")];
        const inView = cards.find((card) => {
          const box = card.getBoundingClientRect();
          return box.top >= 100 && box.bottom <= window.innerHeight;
        });
        return inView?.getAttribute("aria-label");
      })
      .then((handle) => handle.jsonValue() as Promise<string>);
    const card = page.getByRole("button", { name: opened, exact: true });
    const before = (await card.boundingBox())!;
    const scrolled = await page.evaluate(() => window.scrollY);
    await card.click();
    // The card is gone with the grid: the focus starts at the opened item's name.
    await expect.poll(() => page.evaluate(() => `${document.activeElement?.tagName} ${document.activeElement?.textContent}`)).toBe(`H1 ${opened}`);
    await page.getByRole("button", { name: "Back to the library" }).click();

    await expect.poll(() => page.evaluate(() => window.scrollY)).toBe(scrolled);
    const back = page.getByRole("button", { name: opened, exact: true });
    const after = (await back.boundingBox())!;
    expect(Math.abs(after.y - before.y)).toBeLessThanOrEqual(1);
    expect(await focusedLabel()).toBe(opened);
  });

  it("keeps every card the keyboard reaches clear of the sticky app bar and chip row, walking up and down", async () => {
    await page.evaluate(() => window.scrollTo(0, 40_000));
    await expect.poll(() => page.evaluate(() => window.scrollY)).toBeGreaterThan(39_000);
    const inView = await page.waitForFunction(() => {
      const cards = [...document.querySelectorAll<HTMLElement>(".media-card__main")];
      return cards.find((card) => card.getBoundingClientRect().top > 300)?.getAttribute("aria-label");
    });
    await page.getByRole("button", { name: (await inView.jsonValue()) as string, exact: true }).focus();

    const covered = () =>
      page.evaluate(() => {
        const focused = document.activeElement!.getBoundingClientRect();
        const stuck = document.querySelector(".chip-row")!.getBoundingClientRect().bottom;
        return focused.top < stuck || focused.bottom > window.innerHeight ? document.activeElement!.getAttribute("aria-label") : null;
      });
    const hidden: string[] = [];
    for (const key of [...Array(24).fill("Shift+Tab"), ...Array(24).fill("Tab")] as string[]) {
      await page.keyboard.press(key);
      const label = await covered();
      if (label) hidden.push(`${key} ${label}`);
    }
    expect(hidden).toEqual([]);
  });
});
