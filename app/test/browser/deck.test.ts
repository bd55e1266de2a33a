import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { blockingViolations } from "./axe.ts";
import type { DeckPage } from "./deck-page.tsx";
import { BLUE, colouredDeck, GREEN, RED } from "./deck-fixtures.ts";
import { buildPageBundle, type PageBundle } from "./page-bundle.ts";

// The deck viewer built the way the app is built (the renderer's worker included) and run in
// Chromium, where the box is really measured, canvases really draw and the worker really parses.
// The page mounts the viewer alone in a box the size of the window and records its callbacks.

const DEADLINE_MS = 30_000;

type DeckWindow = Window & { deckPage: DeckPage };

let bundle: PageBundle;
let origin: string;

beforeAll(async () => {
  bundle = await buildPageBundle("./deck-page.tsx", "Deck under test");
  origin = bundle.origin;
});

afterEach(() => bundle.closeBrowsers());

afterAll(() => bundle?.close());

async function openPage(viewport = { width: 1280, height: 720 }): Promise<Page> {
  const browser = await bundle.launch(viewport);
  const page = await browser.newPage();
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => "deckPage" in window, undefined, { timeout: DEADLINE_MS });
  return page;
}

/** Mounts the viewer on a deck handed to the page as an object address. */
async function showDeck(page: Page, pdf: Buffer, requested = 1): Promise<void> {
  await page.evaluate(
    ([base64, at]) => {
      const deck = (window as unknown as DeckWindow).deckPage;
      deck.showDeck(deck.pdfAddress(base64), at);
    },
    [pdf.toString("base64"), requested] as const,
  );
}

const events = (page: Page) => page.evaluate(() => (window as unknown as DeckWindow).deckPage.events);
const pageEvents = async (page: Page) => (await events(page)).filter(([kind]) => kind === "page").map(([, value]) => value);

/** The middle pixel of a page's bitmap, once drawn; null while the canvas is still blank. */
function middlePixel(page: Page): Promise<number[] | null> {
  return page.locator(".deck-viewer__canvas").evaluate((canvas: HTMLCanvasElement) => {
    if (canvas.width <= 1) return null;
    const [r, g, b] = canvas.getContext("2d")!.getImageData(canvas.width / 2, canvas.height / 2, 1, 1).data;
    return [r!, g!, b!];
  });
}

describe("the deck viewer in Chromium", () => {
  it.each([
    ["wider than the page", { width: 1400, height: 600 }],
    ["taller than the page", { width: 700, height: 900 }],
  ])("shows exactly one page, whole and centred, with no scrollbar, in a window %s", async (_case, viewport) => {
    const page = await openPage(viewport);
    await showDeck(page, colouredDeck([RED, GREEN, BLUE]));
    await expect.poll(() => middlePixel(page), { timeout: DEADLINE_MS }).toEqual([255, 0, 0]);
    expect(await page.locator("canvas").count()).toBe(1);
    const shown = (await page.locator(".deck-viewer__page").boundingBox())!;
    const scale = Math.min(viewport.width / 1280, viewport.height / 720);
    expect(shown.width).toBeCloseTo(1280 * scale, 0);
    expect(shown.height).toBeCloseTo(720 * scale, 0);
    expect(shown.x + shown.width / 2).toBeCloseTo(viewport.width / 2, 0);
    expect(shown.y + shown.height / 2).toBeCloseTo(viewport.height / 2, 0);
    const overflow = await page.evaluate(() =>
      [document.documentElement, document.querySelector(".deck-viewer")!].map((element) => [element.scrollHeight - element.clientHeight, element.scrollWidth - element.clientWidth]),
    );
    expect(overflow).toEqual([
      [0, 0],
      [0, 0],
    ]);
  });

  it("turns exactly one page per chevron press and per wheel flick, and says which", async () => {
    const page = await openPage({ width: 700, height: 900 });
    await showDeck(page, colouredDeck([RED, GREEN, BLUE]));
    await expect.poll(() => middlePixel(page), { timeout: DEADLINE_MS }).toEqual([255, 0, 0]);
    await page.locator(".deck-viewer").hover();
    await page.getByRole("button", { name: "Next page" }).click();
    await expect.poll(() => middlePixel(page), { timeout: DEADLINE_MS }).toEqual([0, 255, 0]);
    await page.mouse.wheel(0, 400);
    await expect.poll(() => middlePixel(page), { timeout: DEADLINE_MS }).toEqual([0, 0, 255]);
    expect(await pageEvents(page)).toEqual([1, 2, 3]);
  });

  it("shows a page chevron that the keyboard reaches, with no pointer over the deck", async () => {
    const page = await openPage({ width: 700, height: 900 });
    await showDeck(page, colouredDeck([RED, GREEN, BLUE]));
    const next = page.getByRole("button", { name: "Next page" });
    // The deck fills the window, so any pointer would be over it: this page never has one.
    await next.waitFor({ timeout: DEADLINE_MS });
    await expect.poll(() => next.evaluate((button) => getComputedStyle(button).opacity)).toBe("0");
    for (let press = 0; press < 10 && !(await next.evaluate((button) => button === document.activeElement)); press += 1) {
      await page.keyboard.press("Tab");
    }
    await expect.poll(() => next.evaluate((button) => getComputedStyle(button).opacity)).toBe("1");
  });

  it("shows a page requested from outside, including before the box was measured, and redraws at a new size", async () => {
    const page = await openPage();
    await showDeck(page, colouredDeck([RED, GREEN, BLUE]), 3);
    await expect.poll(() => middlePixel(page), { timeout: DEADLINE_MS }).toEqual([0, 0, 255]);
    await page.evaluate(() => (window as unknown as DeckWindow).deckPage.requestPage(2));
    await expect.poll(() => middlePixel(page), { timeout: DEADLINE_MS }).toEqual([0, 255, 0]);
    const canvasWidth = () => page.locator(".deck-viewer__canvas").evaluate((canvas: HTMLCanvasElement) => canvas.width / devicePixelRatio);
    await page.setViewportSize({ width: 640, height: 500 });
    await expect.poll(canvasWidth, { timeout: DEADLINE_MS }).toBe(640);
    expect(await pageEvents(page)).toEqual([3, 2]);
  });

  it("lays a named button over a link that hands the address to the owner and never shows it", async () => {
    const page = await openPage();
    const address = "https://www.youtube.com/watch?v=abc123&t=42";
    await showDeck(page, colouredDeck([RED], [{ rect: [160, 90, 480, 270], url: address }]));
    const button = page.getByRole("button", { name: "Open YouTube link" });
    await button.waitFor({ timeout: DEADLINE_MS });
    expect(await button.getAttribute("title")).toBe("YouTube");

    // Placed over the middle half of the page, as fractions of the page.
    const slot = (await page.locator(".deck-viewer__page").boundingBox())!;
    const area = (await button.boundingBox())!;
    expect(area.x - slot.x).toBeCloseTo(slot.width / 4, 0);
    expect(area.y - slot.y).toBeCloseTo(slot.height / 4, 0);
    expect(area.width).toBeCloseTo(slot.width / 2, 0);
    expect(await blockingViolations(page, "deck with a link")).toEqual([]);

    await button.click();
    expect(await events(page)).toContainEqual(["link", address]);
    expect(await page.locator(".deck-viewer").evaluate((viewer) => viewer.outerHTML)).not.toContain("abc123");
    // One page: nothing to turn.
    expect(await page.getByRole("button", { name: "Next page" }).count()).toBe(0);
  });

  it.each([
    ["the file is no PDF", (page: Page) => showDeck(page, Buffer.from("this is not a deck"))],
    [
      "the file is missing",
      (page: Page) => page.evaluate((address) => (window as unknown as DeckWindow).deckPage.showDeck(address, 1), `${origin}/secret-client-deck.pdf`),
    ],
  ])("tells its owner when %s, and draws not a word", async (_case, show) => {
    const page = await openPage();
    await show(page);
    await expect
      .poll(async () => (await events(page)).find(([kind, message]) => kind === "error" && message !== null), { timeout: DEADLINE_MS })
      .toBeTruthy();
    expect(await page.locator("body").innerText()).toBe("");
  });

  it("renders a deck's cover as a JPEG at the card width", async () => {
    const page = await openPage();
    const cover = await page.evaluate(async (base64) => {
      const deck = (window as unknown as DeckWindow).deckPage;
      const address = await deck.renderDeckCover(deck.pdfAddress(base64));
      const image = await (await fetch(address)).blob();
      const bitmap = await createImageBitmap(image);
      return { address, type: image.type, width: bitmap.width, height: bitmap.height };
    }, colouredDeck([GREEN, RED]).toString("base64"));
    expect(cover).toMatchObject({ type: "image/jpeg", width: 1280, height: 720 });
    expect(cover.address).toMatch(/^blob:/);

    const failure = await page.evaluate(async (base64) => {
      const deck = (window as unknown as DeckWindow).deckPage;
      return deck.renderDeckCover(deck.pdfAddress(base64)).then(
        () => "rendered",
        (error: Error) => error.message,
      );
    }, Buffer.from("broken").toString("base64"));
    expect(failure).not.toBe("rendered");
  });
});
