import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { BrowserContext, Page } from "playwright-core";
import { build, type Plugin } from "vite";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { buildDefines } from "../../build-settings.ts";
import { launchChromium } from "./chromium.ts";

// The presenter screen built as the app is built and laid out by Chromium: a window presenting
// a run of show far longer than the screen, on the in-memory platform with either layout.

const appRoot = fileURLToPath(new URL("../..", import.meta.url));
const DEADLINE_MS = 30_000;
const VIEWPORT = { width: 1280, height: 800 };
const COCKPIT_WIDTH = 380;
const ROWS = 30;
const ENTRY = join(appRoot, "presenter-under-test.js");
const ENTRY_CODE = `
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { PresenterScreen } from "/src/features/presenter/PresenterScreen.tsx";
import { createPresenterStore } from "/src/state/store/index.ts";
import { PresenterStoreContext } from "/src/state/store/react.ts";
import { blob, item, manifest } from "/src/state/testing/fixtures.ts";
import { MemoryPlatform } from "/src/state/testing/memory-platform.ts";
import "/src/styles/index.css";

async function start() {
  const multiWindow = new URL(location.href).searchParams.get("layout") !== "single";
  const platform = new MemoryPlatform({ capabilities: { multiWindow } });
  // Nothing listens on the discard port: the store's server calls fail at once.
  const store = createPresenterStore({ platform, baseUrl: "http://127.0.0.1:9" });
  await store.booted;
  const items = Array.from({ length: ${ROWS} }, (_, n) =>
    item({ id: "item-" + (n + 1), title: "Walkthrough " + (n + 1), kind: n === 0 ? "image" : "video" }),
  );
  store.core.dispatch({ type: "manifest", manifest: manifest(items) });
  store.core.dispatch({ type: "blobs", blobs: Object.fromEntries(items.map((entry) => [entry.itemId, blob(entry.itemId)])) });
  await store.present(items.map((entry) => entry.itemId), 0);
  window.presenterStore = store;
  createRoot(document.getElementById("root")).render(
    createElement(PresenterStoreContext.Provider, { value: store }, createElement(PresenterScreen)),
  );
}
void start();
`;
const pageHtml = (styleSheets: readonly string[]) => `<!doctype html><title>presenter under test</title>
${styleSheets.map((href) => `<link rel="stylesheet" href="${href}">`).join("")}
<div id="root"></div><script type="module" src="presenter.js"></script>`;

const CONTENT_TYPES: Record<string, string> = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

/** The page's entry exists only for this build, so nothing of it is kept beside the sources. */
function presenterEntry(): Plugin {
  return {
    name: "presenter-under-test",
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
  bundleDir = await mkdtemp(join(tmpdir(), "presenter-bundle-"));
  await build({
    root: appRoot,
    configFile: false,
    logLevel: "silent",
    define: buildDefines,
    plugins: [presenterEntry()],
    build: {
      outDir: bundleDir,
      emptyOutDir: true,
      manifest: true,
      rollupOptions: { input: ENTRY, output: { entryFileNames: "presenter.js" } },
    },
  });
  const manifest = JSON.parse(await readFile(join(bundleDir, ".vite", "manifest.json"), "utf8")) as Record<string, { css?: string[] }>;
  await writeFile(join(bundleDir, "index.html"), pageHtml(Object.values(manifest).flatMap((chunk) => chunk.css ?? [])));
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

async function openPresenter(layout: "two-window" | "single"): Promise<Page> {
  const profile = await mkdtemp(join(tmpdir(), "presenter-chromium-"));
  profiles.push(profile);
  const browser = await launchChromium(profile, { viewport: VIEWPORT });
  browsers.push(browser);
  const page = await browser.newPage();
  await page.goto(`${origin}/index.html?layout=${layout}`);
  await page.getByRole("button", { name: "Stop" }).waitFor({ timeout: DEADLINE_MS });
  return page;
}

const storeIndex = (page: Page) =>
  page.evaluate(() => (window as unknown as { presenterStore: { state: { presenting: { index: number } } } }).presenterStore.state.presenting.index);

describe("the presenter screen in Chromium", () => {
  it("keeps the cockpit a 380 px column whose list scrolls while its controls stay on screen", async () => {
    const page = await openPresenter("two-window");
    const cockpit = await page.getByRole("complementary", { name: "Cockpit" }).boundingBox();
    const preview = await page.getByRole("region", { name: "Stage preview" }).boundingBox();
    expect(cockpit).toEqual({ x: VIEWPORT.width - COCKPIT_WIDTH, y: 0, width: COCKPIT_WIDTH, height: VIEWPORT.height });
    expect(preview).toEqual({ x: 0, y: 0, width: VIEWPORT.width - COCKPIT_WIDTH, height: VIEWPORT.height });

    // The window itself never scrolls: only the list does, and the foot rows stay in reach.
    expect(await page.evaluate(() => document.scrollingElement!.scrollHeight)).toBe(VIEWPORT.height);
    const stop = await page.getByRole("button", { name: "Stop" }).boundingBox();
    expect(stop!.y + stop!.height).toBeLessThanOrEqual(VIEWPORT.height);

    const last = page.getByRole("list", { name: "Run of show" }).getByRole("button").nth(ROWS - 1);
    await last.click();
    await expect.poll(() => storeIndex(page), { timeout: DEADLINE_MS }).toBe(ROWS - 1);
    await expect.poll(() => last.getAttribute("aria-current"), { timeout: DEADLINE_MS }).toBe("true");
    expect(await page.getByText(`Walkthrough ${ROWS}`, { exact: true }).first().isVisible()).toBe(true);
  });

  it("draws the Stage beside the cockpit in one window, with a note the pointer passes through", async () => {
    const page = await openPresenter("single");
    const stage = await page.getByRole("region", { name: "Stage", exact: true }).boundingBox();
    expect(stage).toEqual({ x: 0, y: 0, width: VIEWPORT.width - COCKPIT_WIDTH, height: VIEWPORT.height });

    const note = page.getByText("browser mode · the cockpit is on the same screen and will be shared with the client");
    const box = (await note.boundingBox())!;
    expect(box.x).toBeLessThan(40);
    expect(VIEWPORT.height - (box.y + box.height)).toBeLessThan(40);

    // A click on the note lands on the picture beneath it, which zooms.
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.getByText("zoomed", { exact: true }).waitFor({ timeout: DEADLINE_MS });
  });
});
