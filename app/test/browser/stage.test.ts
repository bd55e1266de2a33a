import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import type { BrowserContext, Page } from "playwright-core";
import { build, type Plugin } from "vite";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { buildDefines } from "../../build-settings.ts";
import { emptyStageState, type StageState } from "../../src/platform/types.ts";
import { launchChromium } from "./chromium.ts";
import { BLUE, buildPdf, GREEN, RED } from "./deck-fixtures.ts";

// The Stage window's view built as the app is built and run in Chromium, where pictures really
// decode (or fail to) and style sheets really position the chip and the watermark. The page holds
// a stand-in for the platform's Stage operations; `sendStage` plays the main window's broadcast and
// `announced` lists the deck pages this window broadcast back.

const appRoot = fileURLToPath(new URL("../..", import.meta.url));
const DEADLINE_MS = 30_000;
const ENTRY = join(appRoot, "stage-under-test.js");
const ENTRY_CODE = `
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { StageWindow } from "/src/features/stage/StageWindow.tsx";
import { PresenterStoreContext } from "/src/state/store/react.ts";
import "/src/styles/index.css";

const listeners = new Set();
const platform = {
  onStageState(handler) { listeners.add(handler); return () => listeners.delete(handler); },
  async requestStageState() {},
  async stageMounted() {},
  async setStageFullscreen() {},
  async broadcastStage(state) { window.announced.push(state.deckPage); },
};
window.announced = [];
window.sendStage = (state) => { for (const listener of listeners) listener(state); };
createRoot(document.getElementById("root")).render(
  createElement(PresenterStoreContext.Provider, { value: { platform } }, createElement(StageWindow)),
);
`;
const pageHtml = (styleSheets: readonly string[]) => `<!doctype html><title>Orvane Presenter</title>
${styleSheets.map((href) => `<link rel="stylesheet" href="${href}">`).join("")}
<div id="root"></div><script type="module" src="stage.js"></script>`;

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
  ".webm": "video/webm",
  ".pdf": "application/pdf",
};

/** The page's entry exists only for this build, so nothing of it is kept beside the sources. */
function stageEntry(): Plugin {
  return {
    name: "stage-under-test",
    resolveId: (id) => (id === ENTRY ? ENTRY : null),
    load: (id) => (id === ENTRY ? ENTRY_CODE : null),
  };
}

let bundleDir: string;
let files: Server;
let origin: string;
const browsers: BrowserContext[] = [];
const profiles: string[] = [];

function serve(dir: string): Promise<Server> {
  const server = createServer((req, res) => {
    const name = new URL(req.url ?? "/", "http://x").pathname.slice(1);
    if (!/^(assets\/)?[\w.-]+$/.test(name)) {
      res.writeHead(404).end();
      return;
    }
    readFile(join(dir, name)).then(
      (body) => res.writeHead(200, { "Content-Type": CONTENT_TYPES[extname(name)] ?? "application/octet-stream" }).end(body),
      () => res.writeHead(404).end(),
    );
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

beforeAll(async () => {
  bundleDir = await mkdtemp(join(tmpdir(), "stage-bundle-"));
  await build({
    root: appRoot,
    configFile: false,
    logLevel: "silent",
    define: buildDefines,
    plugins: [stageEntry()],
    build: {
      outDir: bundleDir,
      emptyOutDir: true,
      manifest: true,
      rollupOptions: { input: ENTRY, output: { entryFileNames: "stage.js" } },
    },
  });
  const manifest = JSON.parse(await readFile(join(bundleDir, ".vite", "manifest.json"), "utf8")) as Record<string, { css?: string[] }>;
  await writeFile(join(bundleDir, "index.html"), pageHtml(Object.values(manifest).flatMap((chunk) => chunk.css ?? [])));
  const ffmpeg = (...args: string[]) => promisify(execFile)("ffmpeg", ["-v", "error", "-y", ...args], { cwd: bundleDir });
  await ffmpeg("-f", "lavfi", "-i", "color=c=navy:s=320x180", "-frames:v", "1", "quay.png");
  await ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", "2", "-c:v", "libvpx", "tour.webm");
  await writeFile(join(bundleDir, "deck.pdf"), buildPdf([RED, GREEN, BLUE].map((color) => ({ width: 1280, height: 720, color }))));
  files = await serve(bundleDir);
  origin = `http://127.0.0.1:${(files.address() as AddressInfo).port}`;
});

afterEach(async () => {
  for (const browser of browsers.splice(0)) await browser.close();
});

afterAll(async () => {
  files?.closeAllConnections();
  await new Promise((resolve) => files?.close(resolve));
  for (const dir of [bundleDir, ...profiles]) if (dir) await rm(dir, { recursive: true, force: true });
});

async function openStage(): Promise<Page> {
  const profile = await mkdtemp(join(tmpdir(), "stage-chromium-"));
  profiles.push(profile);
  const browser = await launchChromium(profile, { viewport: { width: 1280, height: 720 } });
  browsers.push(browser);
  const page = await browser.newPage();
  await page.goto(`${origin}/index.html`);
  await page.getByText("Nothing on the Stage yet.").waitFor({ timeout: DEADLINE_MS });
  return page;
}

async function send(page: Page, fields: Partial<StageState>): Promise<void> {
  await page.evaluate((state) => (window as unknown as { sendStage(state: StageState): void }).sendStage(state), {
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
    const announced = () => page.evaluate(() => (window as unknown as { announced: number[] }).announced);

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
