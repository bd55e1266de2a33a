import { execFile } from "node:child_process";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { emptyStageState, type StageState } from "../../src/platform/types.ts";
import { BLUE, buildPdf, GREEN, RED } from "./deck-fixtures.ts";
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
  await ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", "2", "-c:v", "libvpx", "tour.webm");
  await writeFile(join(bundle.folder, "deck.pdf"), buildPdf([RED, GREEN, BLUE].map((color) => ({ width: 1280, height: 720, color }))));
});

afterEach(() => bundle.closeBrowsers());

afterAll(() => bundle?.close());

async function openStage(): Promise<Page> {
  const browser = await bundle.launch({ width: 1280, height: 720 });
  const page = await browser.newPage();
  await page.goto(`${origin}/index.html`);
  await page.getByText("Nothing on the Stage yet.").waitFor({ timeout: DEADLINE_MS });
  return page;
}

async function send(page: Page, fields: Partial<StageState>): Promise<void> {
  await page.evaluate((state) => (window as unknown as { stagePage: StagePage }).stagePage.sendStage(state), {
    ...emptyStageState,
    ...fields,
  });
}

const PICTURE: Partial<StageState> = { blank: false, kind: "image", itemId: "quay", title: "Quay at dusk", mime: "image/png" };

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

  it("says so when a picture cannot be read, and clears when the next item arrives", async () => {
    const page = await openStage();
    await send(page, { ...PICTURE, url: `${origin}/missing.png` });
    const message = page.getByRole("status");
    await expect.poll(() => message.textContent(), { timeout: DEADLINE_MS }).toBe(
      "Quay at dusk did not load." +
        "The picture could not be read from this laptop. Present it again, or check on this laptop that the download finished.",
    );
    // The message lies above the Stage and covers the whole window.
    expect(await message.boundingBox()).toEqual({ x: 0, y: 0, width: 1280, height: 720 });

    await send(page, { ...PICTURE, itemId: "quay-2", url: `${origin}/quay.png` });
    await expect.poll(() => message.count(), { timeout: DEADLINE_MS }).toBe(0);
  });

  it("names a video whose file is missing, and clears when a video that plays arrives", async () => {
    const page = await openStage();
    const video: Partial<StageState> = { blank: false, kind: "video", itemId: "tour", title: "Harbour tour", mime: "video/webm" };
    await send(page, { ...video, url: `${origin}/missing.webm` });
    const message = page.getByRole("status");
    await expect.poll(() => message.first().textContent(), { timeout: DEADLINE_MS }).toBe(
      "Harbour tour did not load." +
        "The video could not be read from this laptop. Present it again, or check on this laptop that the download finished.",
    );

    await send(page, { ...video, itemId: "tour-2", url: `${origin}/tour.webm` });
    await expect.poll(() => page.locator("video").evaluate((element: HTMLVideoElement) => element.readyState), { timeout: DEADLINE_MS }).toBeGreaterThanOrEqual(2);
    expect(await page.getByText("did not load.").count()).toBe(0);
  });

  it("turns a deck exactly one page per key, tells the cockpit once, and stops at the end", async () => {
    const page = await openStage();
    await send(page, { blank: false, kind: "deck", itemId: "deck", title: "Harbour deck", url: `${origin}/deck.pdf`, pageCount: 3 });
    const column = page.getByRole("region", { name: "Deck pages" });
    await expect.poll(() => column.locator("canvas").count(), { timeout: DEADLINE_MS }).toBe(3);
    // The rep has clicked into the deck, so the keys would scroll the column by themselves too.
    await column.click();
    const slotTops = await column.evaluate((element) =>
      [...element.querySelectorAll("canvas")].map((canvas) => (canvas.parentElement as HTMLElement).offsetTop),
    );
    const scrollTop = () => column.evaluate((element) => element.scrollTop);
    const announced = () => page.evaluate(() => (window as unknown as { stagePage: StagePage }).stagePage.announced);

    await page.keyboard.press("PageDown");
    await expect.poll(announced, { timeout: DEADLINE_MS }).toEqual([2]);
    await expect.poll(scrollTop, { timeout: DEADLINE_MS }).toBe(slotTops[1]);
    await page.keyboard.press("ArrowRight");
    await expect.poll(scrollTop, { timeout: DEADLINE_MS }).toBe(slotTops[2]);
    await page.keyboard.press("ArrowRight");
    expect(await announced()).toEqual([2, 3]);
    expect(await page.getByRole("status").count()).toBe(0);
  });
});
