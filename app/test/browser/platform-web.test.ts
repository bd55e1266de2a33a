import { createHash } from "node:crypto";
import { mkdtemp, rm } from "node:fs/promises";
import { createServer as createHttpServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { DownloadProgress, DownloadRequest, Platform, StageState } from "../../src/platform/types.ts";
import { launchChromium } from "./chromium.ts";
import { servePage, type PageServer } from "./page-server.ts";

// The browser adapter runs for real in Chromium: IndexedDB, WebCrypto, fetch and BroadcastChannel
// are exactly what a developer's tab gives it.

type PageWindow = Window & { platform: Platform; platformReady: Promise<void> };

const PAGE_PATH = "/platform-under-test.html";
const PAGE_HTML = `<!doctype html><title>platform under test</title>
<script type="module">
  import { WebPlatform } from "/src/platform/index.ts";
  window.platform = new WebPlatform();
  window.platformReady = window.platform.init();
</script>`;

const GOOD = Buffer.from("verified bytes of a short presentation video");
const THUMB = Buffer.from("thumbnail bytes");
const sha256 = (bytes: Buffer) => createHash("sha256").update(bytes).digest("hex");

let vite: PageServer;
let files: Server;
let filesOrigin: string;
let pageUrl: string;
let profileDir: string;
let browser: BrowserContext;

function serveFiles(): Promise<Server> {
  const server = createHttpServer((req, res) => {
    res.setHeader("Access-Control-Allow-Origin", "*");
    if (req.url === "/good.bin" || req.url === "/tampered.bin") {
      // Both send the same bytes; the tampered request is made with another expected checksum.
      res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": GOOD.length });
      res.end(GOOD);
    } else if (req.url === "/undeclared.bin") {
      res.writeHead(200, { "Content-Type": "application/octet-stream" });
      res.end(GOOD);
    } else if (req.url === "/thumb.jpg") {
      res.writeHead(200, { "Content-Type": "image/jpeg" });
      res.end(THUMB);
    } else if (req.url === "/stalls.bin") {
      res.writeHead(200, { "Content-Length": GOOD.length * 2 });
      res.write(GOOD);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

async function openPage(path = PAGE_PATH): Promise<Page> {
  const page = await browser.newPage();
  await page.goto(new URL(path, pageUrl).href);
  await page.waitForFunction(() => "platformReady" in window);
  await page.evaluate(() => (window as unknown as PageWindow).platformReady);
  return page;
}

const request = (overrides: Partial<DownloadRequest>): DownloadRequest => ({
  itemId: "item-1",
  versionId: "ver-1",
  artifactId: "art-1",
  url: `${filesOrigin}/good.bin`,
  totalBytes: GOOD.length,
  checksumSha256: sha256(GOOD),
  mime: "video/mp4",
  filename: "intro.mp4",
  ...overrides,
});

/** Runs a download in the page; answers the outcome or the error text, with the progress seen. */
function download(page: Page, req: DownloadRequest, abortAfterFirstChunk = false) {
  return page.evaluate(
    async ({ req, abortAfterFirstChunk }) => {
      const progress: DownloadProgress[] = [];
      const abort = new AbortController();
      try {
        const outcome = await (window as unknown as PageWindow).platform.downloadAndStore(
          req,
          (p) => {
            progress.push(p);
            if (abortAfterFirstChunk && p.phase === "downloading") abort.abort();
          },
          abort.signal,
        );
        return { outcome, progress, error: null };
      } catch (error) {
        return { outcome: null, progress, error: (error as Error).message };
      }
    },
    { req, abortAfterFirstChunk },
  );
}

beforeAll(async () => {
  files = await serveFiles();
  filesOrigin = `http://127.0.0.1:${(files.address() as AddressInfo).port}`;
  vite = await servePage(PAGE_PATH, PAGE_HTML);
  pageUrl = vite.origin;
  profileDir = await mkdtemp(join(tmpdir(), "platform-chromium-"));
  browser = await launchChromium(profileDir);
});

afterAll(async () => {
  await browser?.close();
  await vite?.close();
  files?.closeAllConnections();
  await new Promise((resolve) => files?.close(resolve));
  for (const dir of [profileDir]) if (dir) await rm(dir, { recursive: true, force: true });
});

describe("browser adapter storage", () => {
  it("stores verified bytes with their thumbnail and serves both as page addresses", async () => {
    const page = await openPage();
    const { outcome, progress, error } = await download(
      page,
      request({ thumbnailUrl: `${filesOrigin}/thumb.jpg` }),
    );
    expect(error).toBeNull();
    expect(outcome?.blob).toMatchObject({
      itemId: "item-1",
      sizeBytes: GOOD.length,
      checksumSha256: sha256(GOOD),
      mime: "video/mp4",
    });
    expect(progress.map((p) => p.phase).filter((phase, i, all) => phase !== all[i - 1])).toEqual([
      "connecting",
      "downloading",
      "verifying",
      "storing",
    ]);
    expect(progress.filter((p) => p.phase === "downloading").at(-1)).toEqual({
      phase: "downloading",
      bytesDone: GOOD.length,
      totalBytes: GOOD.length,
    });

    const served = await page.evaluate(async (thumbnailHandle) => {
      const platform = (window as unknown as PageWindow).platform;
      const [blob] = await platform.listBlobs();
      if (!blob || !thumbnailHandle) throw new Error("nothing listed");
      const text = async (url: string) => (await fetch(url)).text();
      return {
        file: await text(await platform.resolveUrl(blob)),
        thumbnail: await text(await platform.resolveUrl({ ...blob, handle: thumbnailHandle, mime: "image/jpeg" })),
      };
    }, outcome?.thumbnailHandle ?? null);
    expect(served).toEqual({ file: GOOD.toString(), thumbnail: THUMB.toString() });
    await page.close();
  });

  it("counts progress against the expected size when the server declares no length", async () => {
    const page = await openPage();
    const expected = GOOD.length + 100;
    const { progress, error } = await download(
      page,
      request({ itemId: "undeclared", url: `${filesOrigin}/undeclared.bin`, totalBytes: expected }),
    );
    expect(error).toBeNull();
    const totals = progress.filter((p) => p.phase === "downloading").map((p) => p.totalBytes);
    expect(new Set(totals)).toEqual(new Set([expected]));
    await page.close();
  });

  it.each<[string, { url: string; checksumSha256?: string; abort?: boolean }, string]>([
    [
      "bytes that do not match the checksum",
      { url: "/tampered.bin", checksumSha256: sha256(THUMB) },
      `checksum mismatch: expected ${sha256(THUMB)}, got ${sha256(GOOD)}`,
    ],
    ["a server refusal", { url: "/missing.bin" }, "server returned 404"],
    ["an abort while bytes arrive", { url: "/stalls.bin", abort: true }, "download cancelled"],
  ])("stores nothing for %s", async (_case, { url, checksumSha256, abort }, message) => {
    const page = await openPage();
    const itemId = `refused-${url.slice(1, 5)}`;
    const { error } = await download(
      page,
      request({ itemId, url: `${filesOrigin}${url}`, ...(checksumSha256 ? { checksumSha256 } : {}) }),
      abort,
    );
    expect(error).toBe(message);
    const left = await page.evaluate(async (itemId) => {
      const platform = (window as unknown as PageWindow).platform;
      const listed = (await platform.listBlobs()).filter((b) => b.itemId === itemId);
      return { listed: listed.length, purged: (await platform.purgeItemFiles(itemId)).files };
    }, itemId);
    expect(left).toEqual({ listed: 0, purged: 0 });
    await page.close();
  });

  it("purges every file of one item, thumbnails included, and no file of an item with a longer id", async () => {
    const page = await openPage();
    const withThumb = { thumbnailUrl: `${filesOrigin}/thumb.jpg` };
    for (const req of [
      request({ itemId: "purge-1", versionId: "v1", ...withThumb }),
      request({ itemId: "purge-1", versionId: "v2" }),
      request({ itemId: "purge-10", versionId: "v1" }),
    ]) {
      expect((await download(page, req)).error).toBeNull();
    }
    const result = await page.evaluate(async () => {
      const platform = (window as unknown as PageWindow).platform;
      const purge = await platform.purgeItemFiles("purge-1");
      const remaining = (await platform.listBlobs()).filter((b) => b.itemId.startsWith("purge-"));
      return { purge, remaining: remaining.map((b) => b.itemId) };
    });
    expect(result).toEqual({
      purge: { files: 3, bytes: 2 * GOOD.length + THUMB.length, filesLeft: 0 },
      remaining: ["purge-10"],
    });
    await page.close();
  });

  it("keeps the local state and secrets across a reload, never holding a secret in the clear", async () => {
    const secret = "refresh-token-4f1c9a";
    const first = await openPage();
    await first.evaluate(async (secret) => {
      const platform = (window as unknown as PageWindow).platform;
      await platform.writeLocalState({ catalogue: null, library: '{"version":3}', accounts: null });
      await platform.writeLocalState({ catalogue: "not json", library: null, accounts: null });
      await platform.secureSet("tokens", secret);
      await platform.secureSet("pending", "gone soon");
      await platform.secureDelete("pending");
    }, secret);
    await first.reload();
    await first.evaluate(() => (window as unknown as PageWindow).platformReady);

    const read = await first.evaluate(async () => {
      const platform = (window as unknown as PageWindow).platform;
      const raw = await new Promise<unknown[]>((resolve, reject) => {
        const open = indexedDB.open("orvane-presenter");
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const all = open.result.transaction("secrets").objectStore("secrets").getAll();
          all.onsuccess = () => resolve(all.result);
        };
      });
      const rawText = raw
        .map((sealed) => new TextDecoder().decode((sealed as { data: ArrayBuffer }).data))
        .join("|");
      return {
        state: await platform.readLocalState(),
        tokens: await platform.secureGet("tokens"),
        pending: await platform.secureGet("pending"),
        rawText,
      };
    });
    // Text that is not JSON comes back as that text, which the record's rule refuses.
    expect(read).toMatchObject({ state: { catalogue: "not json", library: { version: 3 }, accounts: null, record: null }, tokens: secret, pending: null });
    expect(read.rawText).not.toContain(secret);
    await first.close();
  });

  it("hashes with SHA-256 as lowercase hex", async () => {
    const page = await openPage();
    const hex = await page.evaluate(() =>
      (window as unknown as PageWindow).platform.sha256Hex(new TextEncoder().encode("abc")),
    );
    expect(hex).toBe(sha256(Buffer.from("abc")));
    await page.close();
  });
});

describe("browser adapter windows", () => {
  it("carries Stage states between tabs and lets a Stage tab ask for one when it starts", async () => {
    const main = await openPage();
    await main.evaluate(() => {
      const w = window as unknown as PageWindow & { requests: number; seen: StageState[] };
      w.requests = 0;
      w.seen = [];
      w.platform.onStageRequest(() => (w.requests += 1));
      w.platform.onStageState((state) => w.seen.push(state));
    });
    const stage = await openPage(`${PAGE_PATH}?stage`);
    await main.waitForFunction(() => (window as unknown as { requests: number }).requests === 1);

    const shown = await stage.evaluate(async () => {
      const platform = (window as unknown as PageWindow).platform;
      const state: StageState = {
        blank: false,
        kind: "deck",
        itemId: "item-1",
        title: "Pitch",
        url: null,
        mime: "application/pdf",
        pageCount: 12,
        deckPage: 4,
        cueInMs: null,
        cueOutMs: null,
        stale: false,
      };
      await platform.broadcastStage(state);
      return { state, isStage: platform.isStageWindow(), report: await platform.windowReport() };
    });
    await main.waitForFunction(() => (window as unknown as { seen: unknown[] }).seen.length === 1);
    expect(await main.evaluate(() => (window as unknown as { seen: StageState[] }).seen[0])).toEqual(shown.state);
    expect(shown.isStage).toBe(true);
    expect(shown.report).toMatchObject([{ label: "stage", mounted: null }]);
    await Promise.all([main.close(), stage.close()]);
  });

  it("binds shortcuts to the focused tab and replaces them on a second registration", async () => {
    const page = await openPage();
    await page.evaluate(async () => {
      const w = window as unknown as PageWindow & { actions: string[] };
      w.actions = [];
      const record = (action: string) => w.actions.push(action);
      await w.platform.registerShortcuts([{ action: "toggleBlank", accelerator: "CommandOrControl+B", description: "Blank the shared screen, or show it again" }], record);
      await w.platform.registerShortcuts([{ action: "nextItem", accelerator: "CommandOrControl+Right", description: "Next item in the run of show" }], record);
    });
    await page.keyboard.press("Control+b");
    await page.keyboard.press("Control+ArrowRight");
    await page.keyboard.press("ArrowRight");
    await page.waitForFunction(() => (window as unknown as { actions: string[] }).actions.length > 0);
    expect(await page.evaluate(() => (window as unknown as { actions: string[] }).actions)).toEqual(["nextItem"]);
    await page.close();
  });
});
