import { execFile } from "node:child_process";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { emptyStageState, type StageState } from "../../src/platform/types.ts";
import { BLUE, buildPdf, GREEN, RED } from "./deck-fixtures.ts";
import { blockingViolations } from "./axe.ts";
import { buildPageBundle, type PageBundle } from "./page-bundle.ts";
import type { StagePage } from "./stage-page.tsx";

// The Stage window's view built as the app is built and run in Chromium, where pictures really
// decode (or fail to) and style sheets really position the chip and the watermark. The page holds
// a stand-in for the platform's Stage operations; `sendStage` plays the main window's broadcast and
// `announced` lists the deck pages this window broadcast back.

const DEADLINE_MS = 30_000;

let bundle: PageBundle;
let origin: string;

beforeAll(async () => {
  bundle = await buildPageBundle("./stage-page.tsx", "Orvane Presenter");
  origin = bundle.origin;
  const ffmpeg = (...args: string[]) => promisify(execFile)("ffmpeg", ["-v", "error", "-y", ...args], { cwd: bundle.folder });
  await ffmpeg("-f", "lavfi", "-i", "color=c=navy:s=320x180", "-frames:v", "1", "quay.png");
  // Black on the left, white on the right.
  await ffmpeg("-f", "lavfi", "-i", "color=c=black:s=160x180", "-f", "lavfi", "-i", "color=c=white:s=160x180", "-filter_complex", "hstack", "-frames:v", "1", "halves.png");
  await ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", "2", "-c:v", "libvpx", "tour.webm");
  for (const name of ["harbour", "skyline"]) await ffmpeg("-f", "lavfi", "-i", "testsrc2=size=2400x1600", "-frames:v", "1", `${name}.jpg`);
  await writeFile(join(bundle.folder, "deck.pdf"), buildPdf([RED, GREEN, BLUE].map((color) => ({ width: 1280, height: 720, color }))));
});

afterEach(() => bundle.closeBrowsers());

afterAll(() => bundle?.close());

async function openStage(): Promise<Page> {
  const browser = await bundle.launch({ width: 1280, height: 720 });
  const page = await browser.newPage();
  await page.goto(`${origin}/index.html`);
  await page.locator(".stage-window").waitFor({ timeout: DEADLINE_MS });
  return page;
}

async function send(page: Page, fields: Partial<StageState>): Promise<void> {
  await page.evaluate((state) => (window as unknown as { stagePage: StagePage }).stagePage.sendStage(state), {
    ...emptyStageState,
    ...fields,
  });
}

const PICTURE: Partial<StageState> = { blank: false, kind: "image", itemId: "quay", title: "Quay at dusk", mime: "image/png" };

/** The colour of the window's pixel at (x, y), from a real screenshot. */
async function pixelAt(page: Page, x: number, y: number): Promise<[number, number, number]> {
  const shot = await page.screenshot();
  return page.evaluate(
    async ({ base64, x, y }) => {
      const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
      const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d")!;
      context.drawImage(bitmap, 0, 0);
      const [r, g, b] = context.getImageData(x, y, 1, 1).data;
      return [r!, g!, b!] as [number, number, number];
    },
    { base64: shot.toString("base64"), x, y },
  );
}

const isPointerRed = ([r, g, b]: [number, number, number]) => r > 200 && g < 90 && b < 130;

describe("the Stage window in Chromium", () => {
  it("draws a picture that loads with the outdated chip top-left and the watermark bottom-right", async () => {
    const page = await openStage();
    await send(page, { ...PICTURE, url: `${origin}/quay.png`, stale: true });
    const picture = page.getByRole("img", { name: "Quay at dusk" });
    await expect.poll(() => picture.evaluate((image: HTMLImageElement) => image.complete && image.naturalWidth), { timeout: DEADLINE_MS }).toBe(320);
    expect(await page.getByRole("status").count()).toBe(0);

    const chip = await page.getByText("outdated version on this device").boundingBox();
    const mark = await page.getByText("Orvane", { exact: true }).boundingBox();
    expect(chip).toMatchObject({ x: 14, y: 12 });
    expect(1280 - (mark!.x + mark!.width)).toBeCloseTo(14, 0);
    expect(720 - (mark!.y + mark!.height)).toBeCloseTo(12, 0);
  });

  it("shows not a word and nothing but black while waiting, blanked or sent an item without a file", async () => {
    const page = await openStage();
    const words = () => page.locator("body").innerText();
    expect(await words()).toBe("");
    await send(page, { ...PICTURE, url: `${origin}/quay.png` });
    await page.getByRole("img", { name: "Quay at dusk" }).waitFor({ timeout: DEADLINE_MS });
    for (const state of [{ blank: true, itemId: "quay", kind: "image" as const }, { blank: true, itemId: "quay", title: "Quay at dusk" }]) {
      await send(page, state);
      await expect.poll(() => page.locator("img").count(), { timeout: DEADLINE_MS }).toBe(0);
      expect(await words()).toBe("");
    }
    // Every pixel of the window is black.
    const shot = await page.screenshot();
    const pixels = await page.evaluate(async (base64) => {
      const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext("2d")!;
      context.drawImage(bitmap, 0, 0);
      return [...context.getImageData(0, 0, bitmap.width, bitmap.height).data].filter((value, index) => index % 4 !== 3 && value !== 0).length;
    }, shot.toString("base64"));
    expect(pixels).toBe(0);
  });

  it("tells the cockpit, not the client, that a picture or a video cannot be read", async () => {
    const page = await openStage();
    const reports = () => page.evaluate(() => (window as unknown as { stagePage: StagePage }).stagePage.reports.map((report) => report.assetError));
    await send(page, { ...PICTURE, url: `${origin}/missing.png` });
    await expect.poll(reports, { timeout: DEADLINE_MS }).toContain("The picture could not be read from this laptop.");
    await send(page, { blank: false, kind: "video", itemId: "tour", title: "Harbour tour", mime: "video/webm", url: `${origin}/missing.webm` });
    await expect.poll(reports, { timeout: DEADLINE_MS }).toContain("The video could not be read from this laptop.");
    // The video's own controls are there for the rep's pointer only: transparent until it comes over the Stage.
    expect(await page.locator(".stage-video__controls").evaluate((controls) => getComputedStyle(controls).opacity)).toBe("0");
    const shown = await page.evaluate(() => {
      const copy = document.body.cloneNode(true) as HTMLElement;
      copy.querySelectorAll(".stage-video__controls").forEach((controls) => controls.remove());
      return copy.textContent;
    });
    expect(shown).toBe("Orvane");
  });

  it("turns a deck exactly one page per key, tells the cockpit once, and stops at the end", async () => {
    const page = await openStage();
    await send(page, { blank: false, kind: "deck", itemId: "deck", title: "Harbour deck", url: `${origin}/deck.pdf`, pageCount: 3 });
    const viewer = page.locator(".deck-viewer");
    const shownPage = () => viewer.getAttribute("data-page");
    await expect.poll(shownPage, { timeout: DEADLINE_MS }).toBe("1");
    await viewer.click();
    const announced = () => page.evaluate(() => (window as unknown as { stagePage: StagePage }).stagePage.announced);

    await page.keyboard.press("PageDown");
    await expect.poll(announced, { timeout: DEADLINE_MS }).toEqual([2]);
    await expect.poll(shownPage, { timeout: DEADLINE_MS }).toBe("2");
    await page.keyboard.press("ArrowRight");
    await expect.poll(shownPage, { timeout: DEADLINE_MS }).toBe("3");
    await page.keyboard.press("ArrowRight");
    expect(await announced()).toEqual([2, 3]);
    expect(await page.locator("canvas").count()).toBe(1);
  });

  it("decodes the next entry's photograph off screen, so Next puts it up already decoded", async () => {
    const page = await openStage();
    // Which pictures were decoded and finished, and whether each shown picture arrived complete.
    await page.evaluate(() => {
      const seen = window as unknown as { decoded: { src: string; inPage: boolean }[]; arrived: { src: string; complete: boolean }[] };
      seen.decoded = [];
      seen.arrived = [];
      const decode = HTMLImageElement.prototype.decode;
      HTMLImageElement.prototype.decode = function (this: HTMLImageElement) {
        return decode.call(this).then(() => void seen.decoded.push({ src: this.src, inPage: this.isConnected }));
      };
      new MutationObserver((changes) => {
        for (const added of changes.flatMap((change) => [...change.addedNodes])) {
          if (added instanceof HTMLImageElement) seen.arrived.push({ src: added.src, complete: added.complete });
        }
      }).observe(document.body, { childList: true, subtree: true });
    });
    const decoded = () => page.evaluate(() => (window as unknown as { decoded: { src: string; inPage: boolean }[] }).decoded);
    const skyline = `${origin}/skyline.jpg`;
    await send(page, { ...PICTURE, itemId: "harbour", url: `${origin}/harbour.jpg`, mime: "image/jpeg", next: { kind: "image", url: skyline } });
    await expect.poll(decoded, { timeout: DEADLINE_MS }).toContainEqual({ src: skyline, inPage: false });

    await send(page, { ...PICTURE, itemId: "skyline", url: skyline, mime: "image/jpeg" });
    await page.locator(`img[src="${skyline}"]`).waitFor({ timeout: DEADLINE_MS });
    const arrived = await page.evaluate(() => (window as unknown as { arrived: { src: string; complete: boolean }[] }).arrived);
    expect(arrived.find((picture) => picture.src === skyline)).toEqual({ src: skyline, complete: true });
  });

  it("exposes nothing to assistive technology but the asset, whatever it draws over it", async () => {
    const page = await openStage();
    const tree = () => page.locator("body").ariaSnapshot();
    const cases: [string, Partial<StageState>, () => Promise<unknown>, string][] = [
      ["an outdated picture", { ...PICTURE, url: `${origin}/quay.png`, stale: true }, () => page.getByRole("img").waitFor(), '- img "Quay at dusk"'],
      ["a video with its controls", { blank: false, kind: "video", itemId: "tour", title: "Harbour tour", mime: "video/webm", url: `${origin}/tour.webm` }, () => page.locator(".stage-video__controls button").first().waitFor({ state: "attached" }), ""],
      ["a deck with its page chevrons", { blank: false, kind: "deck", itemId: "deck", title: "Harbour deck", url: `${origin}/deck.pdf`, pageCount: 3 }, () => page.locator(".deck-viewer__chevron").first().waitFor({ state: "attached" }), ""],
    ];
    for (const [name, state, drawn, expected] of cases) {
      await send(page, state);
      await drawn();
      const reached = await page.locator("button, input, a[href]").evaluateAll((elements) => elements.filter((element) => (element as HTMLElement).tabIndex >= 0).length);
      expect({ name, tree: await tree(), reached, violations: await blockingViolations(page, name) }).toEqual({ name, tree: expected, reached: 0, violations: [] });
    }
  });

  it("draws the rep's pointer where the cockpit points, dims the rest, and takes it away two seconds after the last move", async () => {
    const browser = await bundle.launch({ width: 1280, height: 720 });
    const page = await browser.newPage();
    // The page's own clock, so two seconds pass without the test waiting them out.
    await page.clock.install();
    await page.goto(`${origin}/index.html`);
    await page.locator(".stage-window").waitFor({ timeout: DEADLINE_MS });
    const url = `${origin}/quay.png`;
    await send(page, { ...PICTURE, url });
    const picture = page.getByRole("img", { name: "Quay at dusk" });
    await expect.poll(() => picture.evaluate((image: HTMLImageElement) => image.complete && image.naturalWidth), { timeout: DEADLINE_MS }).toBe(320);
    const lit = await pixelAt(page, 1000, 150);
    // From here the page's timers move only when the test moves them, however slow the screenshots are.
    await page.clock.pauseAt(Date.now() + 60_000);

    const point = (x: number, y: number) =>
      page.evaluate((pointer) => (window as unknown as { stagePage: StagePage }).stagePage.sendPointer(pointer), { url, at: { x, y }, zoom: null });
    // A quarter across and halfway down the picture, which fills the 1280 × 720 window.
    await point(0.25, 0.5);
    await expect.poll(() => pixelAt(page, 320, 360).then(isPointerRed), { timeout: DEADLINE_MS }).toBe(true);
    const dimmed = await pixelAt(page, 1000, 150);
    expect(dimmed[2]).toBeLessThan(lit[2] - 20);

    await page.clock.runFor(1_900);
    expect(isPointerRed(await pixelAt(page, 320, 360))).toBe(true);
    await page.clock.runFor(100);
    await expect.poll(() => pixelAt(page, 320, 360).then(isPointerRed), { timeout: DEADLINE_MS }).toBe(false);
    expect(await pixelAt(page, 1000, 150)).toEqual(lit);
    // Nothing but the asset's own watermark is text: the pointer brings no words.
    expect(await page.locator("body").innerText()).toBe("Orvane");
  });

  it("zooms onto the region the rep dragged, keeping the pointer on the same spot of the picture", async () => {
    const page = await openStage();
    const url = `${origin}/halves.png`;
    await send(page, { ...PICTURE, url });
    const picture = page.getByRole("img", { name: "Quay at dusk" });
    await expect.poll(() => picture.evaluate((image: HTMLImageElement) => image.complete && image.naturalWidth), { timeout: DEADLINE_MS }).toBe(320);
    expect(await pixelAt(page, 40, 40)).toEqual([0, 0, 0]);
    const point = (at: { x: number; y: number } | null) =>
      page.evaluate((pointer) => (window as unknown as { stagePage: StagePage }).stagePage.sendPointer(pointer), {
        url,
        at,
        zoom: { left: 0.5, top: 0.25, width: 0.5, height: 0.5 },
      });
    // Zoomed onto the middle of the white right half, the window is white from corner to corner.
    await point(null);
    await expect.poll(() => pixelAt(page, 40, 40), { timeout: DEADLINE_MS }).toEqual([255, 255, 255]);
    expect(await pixelAt(page, 1240, 680)).toEqual([255, 255, 255]);
    // The middle of that half is now the middle of the window.
    await point({ x: 0.75, y: 0.5 });
    await expect.poll(() => pixelAt(page, 640, 360).then(isPointerRed), { timeout: DEADLINE_MS }).toBe(true);
  });

  it("plays a deck link the cockpit started with nothing but the video on the Stage, and returns to the same page", async () => {
    const page = await openStage();
    const deckState = { blank: false, kind: "deck" as const, itemId: "deck", title: "Harbour deck", url: `${origin}/deck.pdf`, pageCount: 3 };
    await send(page, deckState);
    await send(page, { ...deckState, deckPage: 2 });
    // The Stage hides its deck from assistive technology, so it is found by what it is.
    const viewer = page.locator(".deck-viewer");
    await expect.poll(() => viewer.getAttribute("data-page"), { timeout: DEADLINE_MS }).toBe("2");

    await send(page, { ...deckState, deckPage: 2, link: `${origin}/tour.webm` });
    const video = page.locator("video");
    await expect.poll(() => video.evaluate((element: HTMLVideoElement) => element.readyState >= 2 && element.src.endsWith("/tour.webm")), { timeout: DEADLINE_MS }).toBe(true);
    expect(await viewer.count()).toBe(0);
    // No label, no address, no way back and no bar: only the watermark, and the video's own
    // controls, which stay transparent while nobody points at the Stage.
    const shown = await page.evaluate(() => {
      const copy = document.body.cloneNode(true) as HTMLElement;
      copy.querySelectorAll(".stage-video__controls").forEach((controls) => controls.remove());
      return copy.innerText ?? copy.textContent;
    });
    expect(shown.trim()).toBe("Orvane");
    expect(await page.locator(".stage-video__controls").evaluate((controls) => getComputedStyle(controls).opacity)).toBe("0");
    // Counted whether or not assistive technology is shown them: none may be drawn at all.
    expect(await page.locator("button", { hasText: /deck|full screen/i }).count()).toBe(0);

    await send(page, { ...deckState, deckPage: 2 });
    await expect.poll(() => viewer.getAttribute("data-page"), { timeout: DEADLINE_MS }).toBe("2");
    expect(await video.count()).toBe(0);
  });
});
