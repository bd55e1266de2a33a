import { execFile } from "node:child_process";
import { promisify } from "node:util";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { remoteFileRefusal } from "../../src/features/player/media.ts";
import { blockingViolations } from "./axe.ts";
import { buildPageBundle, type PageBundle } from "./page-bundle.ts";
import type { PlayerPage } from "./player-page.tsx";

// The player views in Chromium with a real video file, where what matters is the media element
// itself: when its metadata arrives, how it seeks while playing, how it fails. The page is built
// by Vite and served, with the media, by a plain server that answers byte ranges as a media
// element expects.

const DEADLINE_MS = 30_000;
const CLIP_SECONDS = 20;

let bundle: PageBundle;
let origin: string;
let browser: BrowserContext;

async function openPage(): Promise<Page> {
  const page = await browser.newPage();
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => "playerPage" in window);
  return page;
}

function pageOf(page: Page) {
  return {
    showVideo: (url: string, cueInMs: number | null = null) =>
      page.evaluate(([u, c]) => (window as unknown as { playerPage: PlayerPage }).playerPage.showVideo(u as string, c as number | null), [url, cueInMs] as const),
    showLink: (url: string) => page.evaluate((u) => (window as unknown as { playerPage: PlayerPage }).playerPage.showLink(u), url),
    assetErrors: () => page.evaluate(() => (window as unknown as { playerPage: PlayerPage }).playerPage.assetErrors),
    video: <T>(read: (video: HTMLVideoElement) => T) => page.locator("video").evaluate(read),
  };
}

/** Whether the element is playing, after one click on the Stage if the first start was refused. */
async function playing(page: Page): Promise<void> {
  const refusal = page.getByRole("status");
  const pause = page.getByRole("button", { name: "Pause" });
  await refusal.or(pause).first().waitFor({ timeout: DEADLINE_MS });
  if (await refusal.isVisible()) {
    await page.mouse.click(640, 200);
    await refusal.waitFor({ state: "detached", timeout: DEADLINE_MS });
  }
  await pause.waitFor({ timeout: DEADLINE_MS });
}

beforeAll(async () => {
  bundle = await buildPageBundle("./player-page.tsx", "player under test");
  origin = bundle.origin;
  await promisify(execFile)(
    "ffmpeg",
    ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=15", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"]
      .concat(["-t", String(CLIP_SECONDS), "-c:v", "libvpx", "-b:v", "80k", "-c:a", "libopus", "clip.webm"]),
    { cwd: bundle.folder },
  );
  browser = await bundle.launch({ width: 1280, height: 720 });
});

afterAll(() => bundle?.close());

describe("the Stage's own video in Chromium", () => {
  it("shows the scrub bar once the metadata is read, plays, and reports its first frame", async () => {
    const page = await openPage();
    const stage = pageOf(page);
    await stage.showVideo(`${origin}/clip.webm`);
    const bar = page.getByRole("slider", { name: "Seek through this video" });
    await bar.waitFor({ timeout: DEADLINE_MS });
    expect(await bar.getAttribute("max")).toBe(String(await stage.video((video) => video.duration)));
    await playing(page);
    await expect.poll(stage.assetErrors, { timeout: DEADLINE_MS }).toContain(null);
    expect(await page.getByText(new RegExp(`^0:0\\d / 0:${CLIP_SECONDS}$`)).isVisible()).toBe(true);

    const controls = await page.locator(".stage-video__controls").boundingBox();
    expect(controls).toMatchObject({ x: 16 });
    expect(controls!.y + controls!.height).toBeCloseTo(720 - 12, 0);
    expect(await blockingViolations(page, "video controls")).toEqual([]);
    await page.close();
  });

  it("keeps playing through a seek, a Pause press pauses once, and an arrow moves the bar one whole second", async () => {
    const page = await openPage();
    const stage = pageOf(page);
    await stage.showVideo(`${origin}/clip.webm`, 1000);
    await playing(page);
    expect(await stage.video((video) => video.currentTime)).toBeGreaterThanOrEqual(1);

    const bar = page.getByRole("slider", { name: "Seek through this video" });
    await bar.evaluate((input: HTMLInputElement) => {
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      setValue.call(input, "4");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await expect.poll(() => stage.video((video) => video.currentTime), { timeout: DEADLINE_MS }).toBeGreaterThanOrEqual(4);
    expect(await stage.video((video) => video.paused)).toBe(false);
    await expect.poll(() => bar.inputValue(), { timeout: DEADLINE_MS }).toMatch(/^[45]$/);

    await page.getByRole("button", { name: "Pause" }).click();
    await page.getByRole("button", { name: "Play" }).waitFor({ timeout: DEADLINE_MS });
    expect(await stage.video((video) => video.paused)).toBe(true);

    // Paused, so the bar cannot move on by itself between reading it and pressing the key.
    await stage.video((video) => {
      const seeks: number[] = [];
      video.addEventListener("seeking", () => seeks.push(video.currentTime));
      Object.assign(window, { seeks });
    });
    await bar.focus();
    const before = Number(await bar.inputValue());
    await page.keyboard.press("ArrowLeft");
    await expect.poll(() => page.evaluate(() => (window as unknown as { seeks: number[] }).seeks), { timeout: DEADLINE_MS }).toEqual([before - 1]);
    expect(await stage.video((video) => video.paused)).toBe(true);
    await page.close();
  });

  it("reports a file it cannot read", async () => {
    const page = await openPage();
    const stage = pageOf(page);
    await stage.showVideo(`${origin}/missing.webm`);
    await expect.poll(stage.assetErrors, { timeout: DEADLINE_MS }).toEqual(["The video could not be read from this laptop."]);
    expect(await page.getByRole("slider").count()).toBe(0);
    await page.close();
  });
});

describe("the link player in Chromium", () => {
  it("fits a framed player 16:9 inside the space above the bar", async () => {
    const page = await openPage();
    // Only the known players are framed; the frame is laid out whether or not their page answers.
    await pageOf(page).showLink("https://vimeo.com/76979871");
    const frame = await page.locator("iframe").boundingBox();
    const area = await page.locator(".stage-player__frame").boundingBox();
    expect(frame!.height).toBeCloseTo(area!.height, 0);
    expect(frame!.width).toBeCloseTo((area!.height * 16) / 9, 0);
    expect(frame!.x).toBeCloseTo((1280 - frame!.width) / 2, 0);
    expect(await blockingViolations(page, "linked player")).toEqual([]);
    await page.close();
  });

  it("plays a linked file with its own controls, and explains one that will not play", async () => {
    const page = await openPage();
    const stage = pageOf(page);
    await stage.showLink(`${origin}/clip.webm`);
    await expect.poll(() => stage.video((video) => video.readyState), { timeout: DEADLINE_MS }).toBeGreaterThanOrEqual(1);
    expect(await stage.video((video) => video.controls)).toBe(true);

    await stage.showLink(`${origin}/gone.webm`);
    await page.getByText(remoteFileRefusal()).waitFor({ timeout: DEADLINE_MS });
    expect(await page.locator("video").count()).toBe(0);
    await page.close();
  });
});
