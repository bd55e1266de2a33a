import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { DeckPage } from "./deck-page.tsx";
import { BLUE, colouredDeck, GREEN, RED } from "./deck-fixtures.ts";
import { buildPageBundle, type PageBundle } from "./page-bundle.ts";

// The deck viewer built the way the app is built (the renderer's worker included) and run in
// Chromium, where the column really scrolls, canvases really draw and the worker really parses.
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
const scrollTop = (page: Page) => page.getByRole("region", { name: "Deck pages" }).evaluate((column) => column.scrollTop);
const slotTops = (page: Page) =>
  page.locator(".deck-viewer__slot").evaluateAll((slots) => slots.map((slot) => (slot as HTMLElement).offsetTop));

/** The middle pixel of a page's bitmap, once drawn; null while the canvas is still blank. */
function middlePixel(page: Page, index: number): Promise<number[] | null> {
  return page.locator(".deck-viewer__canvas").nth(index).evaluate((canvas: HTMLCanvasElement) => {
    if (canvas.width <= 1) return null;
    const [r, g, b] = canvas.getContext("2d")!.getImageData(canvas.width / 2, canvas.height / 2, 1, 1).data;
    return [r!, g!, b!];
  });
}

describe("the deck viewer in Chromium", () => {
  it("lays every page out at the full width in the shape of page 1 and draws those near the viewport", async () => {
    const page = await openPage();
    await showDeck(page, colouredDeck([RED, GREEN, BLUE]));
    await expect.poll(() => events(page), { timeout: DEADLINE_MS }).toContainEqual(["loaded", 3]);

    const column = page.getByRole("region", { name: "Deck pages" });
    const columnWidth = await column.evaluate((element) => element.clientWidth);
    const slots = await page.locator(".deck-viewer__slot").evaluateAll((elements) =>
      elements.map((slot) => ({ width: slot.clientWidth, height: slot.clientHeight, top: (slot as HTMLElement).offsetTop })),
    );
    expect(slots).toHaveLength(3);
    for (const slot of slots) {
      expect(slot.width).toBe(columnWidth);
      expect(slot.height).toBeCloseTo((columnWidth * 360) / 640, 0);
    }
    expect(slots[1]!.top - (slots[0]!.top + slots[0]!.height)).toBeCloseTo(14, 0);

    await expect.poll(() => middlePixel(page, 0), { timeout: DEADLINE_MS }).toEqual([255, 0, 0]);
    await expect.poll(() => middlePixel(page, 2), { timeout: DEADLINE_MS }).toEqual([0, 0, 255]);
    // A bitmap matches the width it is shown at (this window's pixel ratio is 1).
    expect(await page.locator(".deck-viewer__canvas").first().evaluate((canvas: HTMLCanvasElement) => canvas.width)).toBe(
      Math.floor(columnWidth),
    );

    // The rep scrolling to the second page tells the owner so.
    await column.evaluate((element, top) => (element.scrollTop = top), slots[1]!.top);
    await expect.poll(() => pageEvents(page), { timeout: DEADLINE_MS }).toEqual([1, 2]);
  });

  it("turns exactly one page per chevron press in a window taller than it is wide, and says which", async () => {
    const page = await openPage({ width: 600, height: 900 });
    await showDeck(page, colouredDeck([RED, GREEN, BLUE, RED]));
    await expect.poll(() => pageEvents(page), { timeout: DEADLINE_MS }).toEqual([1]);
    const previous = page.getByRole("button", { name: "Previous page" });
    const next = page.getByRole("button", { name: "Next page" });
    expect(await previous.isDisabled()).toBe(true);
    expect(await next.getAttribute("title")).toBe("Next page — → or Page Down");

    await next.click();
    const tops = await slotTops(page);
    await expect.poll(() => scrollTop(page), { timeout: DEADLINE_MS }).toBe(tops[1]);
    // Let the scroll the press caused be handled: it must not be read back as a second turn.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    expect(await pageEvents(page)).toEqual([1, 2]);
    expect(await previous.isDisabled()).toBe(false);

    // The rep's next real scroll is still heard: at the bottom, the middle of the window is on page 3.
    const column = page.getByRole("region", { name: "Deck pages" });
    await column.evaluate((element) => (element.scrollTop = element.scrollHeight));
    await expect.poll(() => pageEvents(page), { timeout: DEADLINE_MS }).toEqual([1, 2, 3]);

    // The last page cannot be lifted to the top, so turning to it moves nothing; the rep's
    // scroll after that is still a turn of its own.
    await next.click();
    await expect.poll(() => pageEvents(page), { timeout: DEADLINE_MS }).toEqual([1, 2, 3, 4]);
    expect(await next.isDisabled()).toBe(true);
    await column.evaluate((element) => (element.scrollTop = 0));
    await expect.poll(() => pageEvents(page), { timeout: DEADLINE_MS }).toEqual([1, 2, 3, 4, 2]);
  });

  it("scrolls a page requested from outside into view, including before the box was measured", async () => {
    const page = await openPage();
    // The box the viewer sits in has no width yet: nothing can be parked on.
    await page.evaluate(() => (document.getElementById("root")!.style.width = "0px"));
    await showDeck(page, colouredDeck([RED, GREEN, BLUE, GREEN, RED]), 3);
    await expect.poll(() => events(page), { timeout: DEADLINE_MS }).toContainEqual(["loaded", 5]);
    expect(await pageEvents(page)).toEqual([]);

    await page.evaluate(() => document.getElementById("root")!.style.removeProperty("width"));
    await expect.poll(() => pageEvents(page), { timeout: DEADLINE_MS }).toEqual([3]);
    const tops = await slotTops(page);
    await expect.poll(() => scrollTop(page), { timeout: DEADLINE_MS }).toBe(tops[2]);
    await expect.poll(() => middlePixel(page, 2), { timeout: DEADLINE_MS }).toEqual([0, 0, 255]);

    await page.evaluate(() => (window as unknown as DeckWindow).deckPage.requestPage(2));
    await expect.poll(() => scrollTop(page), { timeout: DEADLINE_MS }).toBe(tops[1]);
    // A page past the end is clamped to the last one the column can show.
    await page.evaluate(() => (window as unknown as DeckWindow).deckPage.requestPage(99));
    await expect.poll(() => pageEvents(page), { timeout: DEADLINE_MS }).toEqual([3, 2, 5]);
  });

  it("redraws the visible pages at the new width when the window is resized", async () => {
    const page = await openPage();
    await showDeck(page, colouredDeck([RED, GREEN]));
    const canvasWidth = () => page.locator(".deck-viewer__canvas").first().evaluate((canvas: HTMLCanvasElement) => canvas.width);
    await expect.poll(canvasWidth, { timeout: DEADLINE_MS }).toBeGreaterThan(1000);
    await page.setViewportSize({ width: 700, height: 500 });
    const columnWidth = await page.getByRole("region", { name: "Deck pages" }).evaluate((element) => element.clientWidth);
    await expect.poll(canvasWidth, { timeout: DEADLINE_MS }).toBe(columnWidth);
    await expect.poll(() => middlePixel(page, 0), { timeout: DEADLINE_MS }).toEqual([255, 0, 0]);
  });

  it("lays a named button over a link that hands the address to the owner and never shows it", async () => {
    const page = await openPage();
    const address = "https://www.youtube.com/watch?v=abc123&t=42";
    await showDeck(page, colouredDeck([RED], [{ rect: [160, 90, 480, 270], url: address }]));
    const button = page.getByRole("button", { name: "Open YouTube link" });
    await button.waitFor({ timeout: DEADLINE_MS });
    expect(await button.getAttribute("title")).toBe("YouTube");

    // Placed over the middle half of the page, as fractions of the slot.
    const slot = (await page.locator(".deck-viewer__slot").boundingBox())!;
    const area = (await button.boundingBox())!;
    expect(area.x - slot.x).toBeCloseTo(slot.width / 4, 0);
    expect(area.y - slot.y).toBeCloseTo(slot.height / 4, 0);
    expect(area.width).toBeCloseTo(slot.width / 2, 0);

    await button.click();
    expect(await events(page)).toContainEqual(["link", address]);
    expect(await page.locator(".deck-viewer").evaluate((viewer) => viewer.outerHTML)).not.toContain("abc123");
    // One page: nothing to turn.
    expect(await page.getByRole("button", { name: "Next page" }).count()).toBe(0);
  });

  it("shows its own failure when the file is no PDF", async () => {
    const page = await openPage();
    await showDeck(page, Buffer.from("this is not a deck"));
    await page.getByText("This deck could not be opened.").waitFor({ timeout: DEADLINE_MS });
    const detail = await page.locator(".deck-viewer__error-detail").textContent();
    expect(detail?.length).toBeGreaterThan(0);
    expect(await page.getByRole("region", { name: "Deck pages" }).count()).toBe(0);
  });

  it("never names the file's address on the screen when the file is missing", async () => {
    const page = await openPage();
    await page.evaluate((address) => (window as unknown as DeckWindow).deckPage.showDeck(address, 1), `${origin}/secret-client-deck.pdf`);
    await page.getByText("This deck could not be opened.").waitFor({ timeout: DEADLINE_MS });
    expect(await page.locator(".deck-viewer__error-detail").textContent()).toBe("The deck's file could not be read from this laptop");
    expect(await page.locator("body").textContent()).not.toContain("secret-client-deck");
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
