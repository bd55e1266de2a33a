import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startTestServer, type TestServer } from "@orvane/server/src/testing.ts";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { AppState } from "../../src/state/state.ts";
import type { PresenterStore, SignInOutcome } from "../../src/state/store/index.ts";
import { openStudio } from "../../src/state/testing/library-server.ts";
import { launchChromium } from "./chromium.ts";
import { servePage, type PageServer } from "./page-server.ts";

// The store runs headless in a real Chromium page on the browser adapter (IndexedDB, WebCrypto,
// fetch) against a real library server; reloading the page is restarting the application.

type StoreWindow = Window & { store: PresenterStore };

const PAGE_PATH = "/store-under-test.html";
const PAGE_HTML = `<!doctype html><title>store under test</title>
<script type="module">
  import { createPlatform } from "/src/platform/index.ts";
  import { createPresenterStore } from "/src/state/store/index.ts";
  const baseUrl = new URL(location.href).searchParams.get("server");
  window.store = createPresenterStore({ platform: createPlatform(window), baseUrl });
</script>`;

let vite: PageServer;
let server: TestServer;
let pageOrigin: string;
let browser: BrowserContext;
const folders: string[] = [];

async function openStore(baseUrl = server.baseUrl): Promise<Page> {
  const page = await browser.newPage();
  await page.goto(`${pageOrigin}${PAGE_PATH}?server=${encodeURIComponent(baseUrl)}`);
  await page.waitForFunction(() => "store" in window);
  await page.evaluate(() => (window as unknown as StoreWindow).store.booted);
  return page;
}

function stateOf(page: Page): Promise<AppState> {
  return page.evaluate(() => (window as unknown as StoreWindow).store.state);
}

function signIn(page: Page, account: "rep" | "other"): Promise<SignInOutcome> {
  const { email, password } = server.accounts[account]!;
  return page.evaluate(([e, p]) => (window as unknown as StoreWindow).store.signIn(e!, p!, "Test browser"), [email, password]);
}

/** Waits in the page until the pass has ended with every catalogue item stored. */
async function mirrored(page: Page, passes = 1): Promise<void> {
  await page.waitForFunction(
    (n) => {
      const { state } = (window as unknown as StoreWindow).store;
      return !state.sync.running && state.sync.passes >= n && Object.keys(state.blobs).length === state.manifest?.items.length;
    },
    passes,
    { timeout: 30_000, polling: 50 },
  );
}

async function deadAddress(): Promise<string> {
  const spare = await startTestServer({ accounts: {} });
  await spare.close();
  return spare.baseUrl;
}

beforeAll(async () => {
  vite = await servePage(PAGE_PATH, PAGE_HTML);
  pageOrigin = vite.origin;
  server = await startTestServer({
    allowedOrigins: [pageOrigin],
    accounts: { admin: { role: "admin" }, rep: { role: "rep", name: "Riley Rep" }, other: { role: "rep", name: "Robin Rep" } },
  });
  const studio = await openStudio(server, server.accounts.admin!);
  await studio.addDeck("Harbour credentials");
  await studio.addDeck("Airport walkthrough", 3);

  const profileDir = await mkdtemp(join(tmpdir(), "store-chromium-"));
  folders.push(profileDir);
  browser = await launchChromium(profileDir);
});

afterAll(async () => {
  await browser?.close();
  await vite?.close();
  await server?.close();
  for (const folder of folders) await rm(folder, { recursive: true, force: true });
});

describe("the presenter store in a browser tab", () => {
  it("mirrors the catalogue, survives a restart with its mirror, and gives the next account its own pass", async () => {
    const page = await openStore();
    expect((await stateOf(page)).status).toBe("signed-out");
    await signIn(page, "rep");
    await mirrored(page);
    const first = await stateOf(page);
    for (const item of first.manifest!.items) {
      expect(first.local.versions[item.itemId]).toMatchObject({ versionId: item.currentVersionId, state: "ready" });
    }
    await page.evaluate((id) => (window as unknown as StoreWindow).store.setPlan([id]), first.manifest!.items[0]!.itemId);

    await page.reload();
    await page.waitForFunction(() => "store" in window);
    await page.evaluate(() => (window as unknown as StoreWindow).store.booted);
    await mirrored(page);
    const restarted = await stateOf(page);
    expect(restarted.status).toBe("ready");
    expect(restarted.blobs).toEqual(first.blobs);
    expect(restarted.planned).toEqual([first.manifest!.items[0]!.itemId]);

    await page.evaluate(() => (window as unknown as StoreWindow).store.signOut());
    await signIn(page, "other");
    await mirrored(page);
    const other = await stateOf(page);
    expect(other.mirroredKey?.startsWith(`${server.accounts.other!.id}:`)).toBe(true);
    expect(other.blobs).toEqual(first.blobs);
    expect(other.planned).toEqual([]);
    await page.close();
  });

  it("without a network opens the library the tab holds, keeps the session, and sends telemetry recorded offline once online", async () => {
    const page = await openStore();
    await signIn(page, "rep");
    await mirrored(page);
    const itemId = (await stateOf(page)).manifest!.items[0]!.itemId;
    await page.close();
    const count = async () => (await server.ctx.db.get<{ n: number }>("SELECT COUNT(*) AS n FROM events WHERE item_id = ?", [itemId]))!.n;
    const before = await count();

    const offline = await openStore(await deadAddress());
    const state = await stateOf(offline);
    expect(state).toMatchObject({ status: "ready", connection: { reachable: false } });
    expect(state.manifest?.items.map((entry) => entry.itemId)).toContain(itemId);
    expect(await offline.evaluate(() => (window as unknown as StoreWindow).store.core.api.hasStoredRefreshToken())).toBe(true);
    await offline.evaluate(async (id) => {
      const { core } = (window as unknown as StoreWindow).store;
      core.recordPresentation({
        itemId: id, versionId: null, runOfShowId: null, startedAt: "2026-03-01T09:30:00.000Z", endedAt: "2026-03-01T09:30:40.000Z",
      });
      // The recording's own write is chained ahead of this one, so both have landed when it settles.
      await core.persist();
    }, itemId);
    await offline.close();

    const online = await openStore();
    expect((await stateOf(online)).status).toBe("ready");
    await expect.poll(count, { timeout: 15_000 }).toBe(before + 1);
    await online.close();
  });
});
