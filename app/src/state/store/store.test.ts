import type { CatalogManifest } from "@orvane/shared";
import { emptyBuyerContext, emptyLocalState } from "@orvane/shared";
import type { TestServer } from "@orvane/server/src/testing.ts";
import { startTestServer } from "@orvane/server/src/testing.ts";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { DISABLED_SENTENCE } from "@orvane/server/src/services/sessions.ts";
import { ApiClient, ApiError, SERVER_UNREACHABLE } from "../../api/client.ts";
import { REFRESH_UNREACHABLE, selectServerOutage } from "../connection.ts";
import { startServerRelay, type ServerRelay } from "../testing/server-relay.ts";
import { thumbnailKey } from "../../lib/thumbnails.ts";
import { MemoryDisk, MemoryPlatform } from "../testing/memory-platform.ts";
import type { Studio } from "../testing/library-server.ts";
import { blob, item, manifest } from "../testing/fixtures.ts";
import { openStudio } from "../testing/library-server.ts";
import type { RecordPartTexts } from "../../platform/types.ts";
import type { PresenterStore } from "./index.ts";
import { RECONNECT_FIRST_MS, RECONNECT_LONGEST_MS, reconnectDelay } from "./connection.ts";
import { createPresenterStore } from "./index.ts";
import { PROGRESS_INTERVAL_MS } from "./progress-frames.ts";
import { KEYRING_KEPT_TOKEN } from "./session.ts";
import { NOT_ON_DEVICE } from "./presenting.ts";
import { readRecord } from "./persisted.ts";

let server: TestServer;
let studio: Studio;
const stores: PresenterStore[] = [];

beforeAll(async () => {
  server = await startTestServer({
    accounts: {
      admin: { role: "admin", name: "Alex Admin" },
      rep: { role: "rep", name: "Riley Rep" },
      other: { role: "rep", name: "Robin Rep" },
      fresh: { role: "rep", name: "Fran Fresh", mustChangePassword: true },
      firstTime: { role: "rep", name: "Finn First", mustChangePassword: true },
      reset: { role: "rep", name: "Remy Reset" },
      closed: { role: "rep", name: "Cleo Closed" },
      paused: { role: "rep", name: "Pat Paused" },
    },
  });
  studio = await openStudio(server, server.accounts.admin!);
  await studio.addDeck("Harbour credentials");
  await studio.addDeck("Airport walkthrough", 3);
}, 60_000);

afterAll(async () => {
  await server?.close();
});

afterEach(() => {
  for (const store of stores.splice(0)) store.dispose();
  vi.restoreAllMocks();
});

/** Polls until the condition holds; the store's work is asynchronous and runs at its own pace. */
async function until(condition: () => boolean | Promise<boolean>, what: string, timeoutMs = 10_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

async function launch(disk = new MemoryDisk(), baseUrl = server.baseUrl): Promise<{ store: PresenterStore; platform: MemoryPlatform }> {
  const platform = new MemoryPlatform({ disk });
  const store = createPresenterStore({ platform, baseUrl });
  stores.push(store);
  await store.booted;
  return { store, platform };
}

async function signedIn(account: "rep" | "other" | "reset" | "closed" | "paused" = "rep", disk = new MemoryDisk()) {
  const launched = await launch(disk);
  const { email, password } = server.accounts[account]!;
  await launched.store.signIn(email, password, "Test laptop");
  return launched;
}

const mirrored = (store: PresenterStore) => () =>
  !store.state.sync.running && store.state.sync.passes > 0 && Object.keys(store.state.blobs).length === store.state.manifest?.items.length;

const part = (text: string | null) => (text === null ? {} : JSON.parse(text)) as Record<string, unknown>;

/** The record's parts read as one object, as the single record of earlier builds was. */
const record = (disk: MemoryDisk): Record<string, unknown> => ({ ...part(disk.parts.catalogue), ...part(disk.parts.library), ...part(disk.parts.accounts) });

/** The account's own part of the record: its run of show and its telemetry. */
const accountOnDisk = (disk: MemoryDisk, userId: string) =>
  (record(disk).accounts as Record<string, { planned: string[]; telemetry: { pending: unknown[] } }>)[userId]!;

/** As `until`, for tests whose store runs on a fake clock: it yields to real I/O, not to timers. */
async function untilReal(condition: () => boolean, what: string, timeoutMs = 10_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setImmediate(resolve));
  }
}

/** A port nothing listens on: the network is gone. */
async function deadAddress(): Promise<string> {
  const spare = await startTestServer({ accounts: {} });
  const { baseUrl } = spare;
  await spare.close();
  return baseUrl;
}

describe("sign-in and the automatic pass", () => {
  it("mirrors the whole catalogue, keeping every completed record and writing them down", async () => {
    const { store, platform } = await signedIn();
    expect(store.state).toMatchObject({ status: "ready", error: null, user: { email: server.accounts.rep!.email } });
    await until(mirrored(store), "the first pass");
    const items = store.state.manifest!.items;
    for (const item of items) {
      expect(store.state.local.versions[item.itemId]).toMatchObject({ versionId: item.currentVersionId, state: "ready" });
    }
    expect(store.state.downloads).toEqual({});
    const saved = record(platform.disk);
    expect(Object.keys(saved)).toEqual(["version", "manifest", "accountId", "local", "blobs", "accounts"]);
    expect(saved.version).toBe(3);
    expect(saved.manifest).toEqual(store.state.manifest);
    expect(saved.accountId).toBe(server.accounts.rep!.id);
    expect(Object.keys((saved.local as { versions: object }).versions)).toHaveLength(items.length);
    expect(JSON.parse(platform.disk.secrets.get("pendingUser")!)).toEqual({
      id: server.accounts.rep!.id, name: "Riley Rep", email: server.accounts.rep!.email, role: "rep", mustChangePassword: false,
    });
  });

  it("writes the catalogue once, when it was applied: the mirror's writes carry the library and the accounts only", async () => {
    const write = vi.spyOn(MemoryPlatform.prototype, "writeLocalState");
    const { store, platform } = await signedIn();
    await until(mirrored(store), "the first pass");
    const [first, ...mirroring] = write.mock.calls.map(([parts]) => parts);
    expect(first).toMatchObject({ catalogue: expect.any(String), library: expect.any(String) });
    expect(mirroring.length).toBeGreaterThan(0);
    expect(mirroring.map((parts) => parts.catalogue)).toEqual(mirroring.map(() => null));
    expect(mirroring.some((parts) => parts.library?.includes(`"state":"ready"`))).toBe(true);

    // The next start reads the same catalogue from the server again: it is not written again.
    store.dispose();
    write.mockClear();
    const restarted = await launch(platform.disk);
    await until(() => restarted.store.state.sync.passes === 1 && !restarted.store.state.sync.running, "the pass after restart");
    expect(write.mock.calls.map(([parts]) => parts.catalogue)).toEqual(write.mock.calls.map(() => null));
  });

  /** How a window comes up: `prepare` readies the laptop and answers how to start the window. */
  it.each([
    ["signing in", async () => () => signedIn()],
    [
      "starting signed in",
      async () => {
        const disk = new MemoryDisk();
        await until(mirrored((await signedIn("rep", disk)).store), "the first pass");
        return () => launch(disk);
      },
    ],
  ])("reads the manifest from the server once when %s, the automatic pass included", async (_case, prepare) => {
    const start = await prepare();
    const requests = vi.spyOn(globalThis, "fetch");
    const { store } = await start();
    await until(() => store.state.sync.passes === 1 && !store.state.sync.running, "the automatic pass");
    const manifestReads = requests.mock.calls.filter(([url]) => new URL(String(url)).pathname === "/api/sync/manifest");
    expect(manifestReads).toHaveLength(1);
  });

  it("restarts signed in from the stored session with the mirror and fetches nothing again", async () => {
    const { store, platform } = await signedIn();
    await until(mirrored(store), "the first pass");
    const before = platform.disk.files.size;
    const download = vi.spyOn(MemoryPlatform.prototype, "downloadAndStore");
    const restarted = await launch(platform.disk);
    expect(restarted.store.state.status).toBe("ready");
    await until(() => restarted.store.state.sync.passes === 1, "the pass after restart");
    expect(download).not.toHaveBeenCalled();
    expect(platform.disk.files.size).toBe(before);
  });

  it("takes the files the shell stored before the record named them as they are at the next start", async () => {
    const { store, platform } = await signedIn();
    await until(mirrored(store), "the first pass");
    store.dispose();
    // The process ended after the shell recorded every file and before the record was written.
    platform.disk.parts.library = JSON.stringify({ version: 3, local: emptyLocalState(), blobs: {} });
    const download = vi.spyOn(MemoryPlatform.prototype, "downloadAndStore");

    const restarted = await launch(platform.disk);
    await until(mirrored(restarted.store), "the pass after restart");
    expect(download).not.toHaveBeenCalled();
    expect(record(platform.disk).blobs).toEqual(store.state.blobs);
  });

  it("opens the library before the shell lists its files, then offers no file the disk has lost and fetches it again", async () => {
    const { store, platform } = await signedIn();
    await until(mirrored(store), "the first pass");
    const [lost, kept] = Object.values(store.state.blobs);
    platform.disk.files.delete(lost!.handle);
    const download = vi.spyOn(MemoryPlatform.prototype, "downloadAndStore");
    const listOnDisk = MemoryPlatform.prototype.listBlobs;
    let answerList!: () => void;
    const answered = new Promise<void>((resolve) => (answerList = resolve));
    const list = vi.spyOn(MemoryPlatform.prototype, "listBlobs").mockImplementation(async function (this: MemoryPlatform) {
      await answered;
      return listOnDisk.call(this);
    });

    const restarted = await launch(platform.disk);
    expect(restarted.store.state.status).toBe("ready");
    expect(restarted.store.state.blobs[lost!.itemId]).toEqual(lost);
    await until(() => list.mock.calls.length > 0, "the list of stored files asked for");
    // Asked for while the list is out: it waits for the disk's word rather than show a broken Stage.
    const presented = restarted.store.present([lost!.itemId], 0);
    // Stored after the list was asked for, so the list cannot speak for it.
    const later = blob("later");
    restarted.store.core.dispatch({ type: "record-restored", local: restarted.store.state.local, blobs: { ...restarted.store.state.blobs, later } });
    answerList();
    await presented;
    expect(restarted.store.state.presenting.active).toBe(false);
    expect(restarted.store.state.notice).toBe(NOT_ON_DEVICE);
    expect(restarted.store.state.blobs[lost!.itemId]).toBeUndefined();
    expect(restarted.store.state.blobs[kept!.itemId]).toEqual(kept);
    expect(restarted.store.state.blobs.later).toBe(later);

    await until(() => !restarted.store.state.sync.running && restarted.store.state.sync.passes > 0, "the pass after restart");
    expect(download.mock.calls.map(([request]) => request.itemId)).toEqual([lost!.itemId]);
    expect(platform.disk.files.has(restarted.store.state.blobs[lost!.itemId]!.handle)).toBe(true);
  });

  it("signing out and in as another account starts a new pass, keeps the mirror, and gives each account its own run of show", async () => {
    const { store, platform } = await signedIn();
    await until(mirrored(store), "the first pass");
    const [first, second] = store.state.manifest!.items.map((entry) => entry.itemId);
    await store.setPlan([first!]);
    // A viewing the rep recorded and had not sent yet is theirs: it is never sent as another's.
    store.core.recordPresentation({ itemId: first!, versionId: null, runOfShowId: null, startedAt: "2026-03-02T10:00:00.000Z", endedAt: "2026-03-02T10:01:00.000Z" });
    await store.core.persist();
    const viewings = async (userId: string) =>
      (await server.ctx.db.get<{ n: number }>("SELECT COUNT(*) AS n FROM events WHERE user_id = ? AND started_at = '2026-03-02T10:00:00.000Z'", [userId]))!.n;
    const firstKey = store.state.mirroredKey;
    const saved = platform.disk.parts;
    await store.signOut();
    expect(store.state.status).toBe("signed-out");
    expect(store.state.planned).toEqual([]);
    expect(platform.disk.parts).toEqual(saved);
    expect([...platform.disk.secrets.keys()]).toEqual([]);

    await store.signIn(server.accounts.other!.email, server.accounts.other!.password, "Test laptop");
    await until(() => store.state.sync.passes === 1, "the second account's pass");
    expect(store.state.mirroredKey).not.toBe(firstKey);
    expect(store.state.mirroredKey?.startsWith(`${server.accounts.other!.id}:`)).toBe(true);
    expect(store.state.planned).toEqual([]);
    expect(store.core.telemetry.size).toBe(0);
    expect(Object.keys(store.state.blobs)).toHaveLength(store.state.manifest!.items.length);
    await store.setPlan([second!]);
    await store.signOut();

    // Across a restart too: each account finds its own plan and nobody else's.
    const restarted = await launch(platform.disk);
    await restarted.store.signIn(server.accounts.rep!.email, server.accounts.rep!.password, "Test laptop");
    expect(restarted.store.state.planned).toEqual([first]);
    await until(async () => (await viewings(server.accounts.rep!.id)) === 1, "the rep's viewing to reach the server as the rep's");
    expect(await viewings(server.accounts.other!.id)).toBe(0);
  });

  it("carries the single record of the last build forward into the parts, keeping the library and each account's run of show", async () => {
    const { store, platform } = await signedIn();
    await until(mirrored(store), "the first pass");
    const itemId = store.state.manifest!.items[0]!.itemId;
    await store.setPlan([itemId]);
    store.dispose();
    const { local, blobs, manifest: kept, accounts } = record(platform.disk);
    platform.disk.parts = { catalogue: null, library: null, accounts: null };
    platform.disk.record = JSON.stringify({ version: 2, local, blobs, manifest: kept, accounts });

    const restarted = await launch(platform.disk);
    expect(restarted.store.state).toMatchObject({ status: "ready", planned: [itemId], blobs: store.state.blobs });
    await until(() => platform.disk.record === null, "the parts to take the record's place");
    const versions = (written: Record<string, unknown>) => (written.local as { versions: object }).versions;
    expect(record(platform.disk)).toMatchObject({ version: 3, blobs, manifest: { contentHash: store.state.manifest!.contentHash } });
    expect(versions(record(platform.disk))).toEqual(versions({ local }));
  });

  it("gives the run of show of a record from before accounts had their own to the account signed in", async () => {
    const { store, platform } = await signedIn();
    await until(mirrored(store), "the first pass");
    const itemId = store.state.manifest!.items[0]!.itemId;
    store.dispose();
    const { local, blobs } = record(platform.disk);
    platform.disk.parts = { catalogue: null, library: null, accounts: null };
    platform.disk.record = JSON.stringify({ version: 1, local, blobs, planned: [itemId], telemetry: { pending: [], droppedCount: 0 } });

    const restarted = await launch(platform.disk);
    expect(restarted.store.state).toMatchObject({ status: "ready", planned: [itemId] });
    await until(() => record(platform.disk).version === 3, "the upgraded record");
    expect(platform.disk.record).toBeNull();
    expect((record(platform.disk).accounts as Record<string, { planned: string[] }>)[server.accounts.rep!.id]?.planned).toEqual([itemId]);
    expect(restarted.store.state.blobs).toEqual(store.state.blobs);
  });

  it("refuses a record that breaks its rule whole, says why once boot is done, and writes a whole one over it", async () => {
    const { store, platform } = await signedIn();
    await until(mirrored(store), "the first pass");
    store.dispose();
    const broken = part(platform.disk.parts.library) as { blobs: Record<string, Record<string, unknown>> };
    for (const blob of Object.values(broken.blobs)) delete blob.handle;
    platform.disk.parts.library = JSON.stringify(broken);

    const restarted = await launch(platform.disk);
    expect(restarted.store.state.notice).toMatch(/^The record of this laptop's library could not be read \(its library: blobs\.[^.]+\.handle: .+\), so the library starts empty/);
    expect(restarted.store.state.status).toBe("ready");
    await until(mirrored(restarted.store), "the mirror to fill again");
    expect(readRecord(await platform.readLocalState()).ok).toBe(true);
  });

  it("signs out on the laptop when the keyring will not delete the token, and says the keyring kept it", async () => {
    const { store, platform } = await signedIn();
    vi.spyOn(platform, "secureDelete").mockImplementation(async (key) => {
      if (key.startsWith("token.")) throw new Error("could not delete credential: the keyring is locked");
      platform.disk.secrets.delete(key);
    });
    await store.signOut();
    expect(store.state).toMatchObject({ status: "signed-out", notice: KEYRING_KEPT_TOKEN, error: null, user: null });
    expect(platform.disk.secrets.has("pendingUser")).toBe(false);
  });

  it("shows a wrong password on the sign-in screen and stores nothing", async () => {
    const { store, platform } = await launch();
    await store.signIn(server.accounts.rep!.email, "not the password", "Test laptop");
    expect(store.state.status).toBe("signed-out");
    expect(store.state.error).toBeTruthy();
    expect(platform.disk.secrets.size).toBe(0);
  });

  it("after the first password is chosen, remembers it and fetches the catalogue it was refused", async () => {
    const { store, platform } = await launch();
    const { email, password } = server.accounts.firstTime!;
    await store.signIn(email, password, "Test laptop");
    expect(store.state).toMatchObject({ status: "ready", manifest: null });
    const reads = vi.spyOn(store.core.api, "getJson");
    expect(await store.changePassword(password, "Velvet-Orchard-Compass-7391")).toBe(0);
    expect(store.state.user?.mustChangePassword).toBe(false);
    expect(store.state.notice).toBe("Password changed. This device stays signed in.");
    expect(JSON.parse(platform.disk.secrets.get("pendingUser")!).mustChangePassword).toBe(false);
    await until(mirrored(store), "the catalogue and its first pass");
    await until(() => reads.mock.calls.some(([path]) => path === "/api/facets"), "the workspace's facet values");
    await expect(store.changePassword("wrong", "Another-Good-Secret-5512")).rejects.toThrow();
    expect(store.state.user?.mustChangePassword).toBe(false);
  });

  it("sends an account that must change its password to that screen without asking for the catalogue", async () => {
    const { store } = await launch();
    const manifest = vi.spyOn(store.core.api, "getManifest");
    await store.signIn(server.accounts.fresh!.email, server.accounts.fresh!.password, "Test laptop");
    expect(store.state).toMatchObject({ status: "ready", manifest: null, user: { mustChangePassword: true } });
    expect(manifest).not.toHaveBeenCalled();
  });
});

describe("boot", () => {
  it("lands signed out without a message when no session is stored", async () => {
    const { store } = await launch();
    expect(store.state).toMatchObject({ status: "signed-out", error: null, notice: null });
  });

  it("opens the library the laptop holds before the server answers, then lands on the password screen of an account reset while asleep", async () => {
    const { store, platform } = await signedIn("reset");
    await until(mirrored(store), "the first pass");
    await server.ctx.db.run("UPDATE users SET must_change_password = 1 WHERE id = ?", [server.accounts.reset!.id]);
    store.dispose();
    let answer = () => {};
    const answered = new Promise<void>((resolve) => (answer = resolve));
    const ask = ApiClient.prototype.refreshSession;
    vi.spyOn(ApiClient.prototype, "refreshSession").mockImplementation(async function (this: ApiClient) {
      await answered;
      return ask.call(this);
    });

    const restarted = await launch(platform.disk);
    expect(restarted.store.state).toMatchObject({
      status: "ready",
      user: { mustChangePassword: false },
      manifest: { contentHash: store.state.manifest!.contentHash },
    });
    expect(Object.keys(restarted.store.state.blobs)).toHaveLength(store.state.manifest!.items.length);
    answer();
    await until(() => restarted.store.state.user?.mustChangePassword === true, "the server's word on the account");
    expect(restarted.store.state).toMatchObject({ status: "ready", manifest: null });
    expect(JSON.parse(platform.disk.secrets.get("pendingUser")!).mustChangePassword).toBe(true);
  });

  it("waits for the server when the catalogue the laptop holds is another account's", async () => {
    await server.ctx.db.run("UPDATE users SET must_change_password = 0 WHERE id = ?", [server.accounts.reset!.id]);
    const { store, platform } = await signedIn("reset");
    await until(mirrored(store), "the first pass");
    store.dispose();
    platform.disk.parts.catalogue = JSON.stringify({ ...part(platform.disk.parts.catalogue), accountId: "a-colleague" });
    await server.ctx.db.run("UPDATE users SET must_change_password = 1 WHERE id = ?", [server.accounts.reset!.id]);
    const manifest = vi.spyOn(ApiClient.prototype, "getManifest");
    const restarted = await launch(platform.disk);
    expect(restarted.store.state).toMatchObject({ status: "ready", manifest: null, user: { mustChangePassword: true } });
    expect(manifest).not.toHaveBeenCalled();
  });

  it("signs a closed account out with the server's sentence as a notice and forgets its tokens", async () => {
    const { store, platform } = await signedIn("closed");
    await server.ctx.db.run("UPDATE users SET active = 0 WHERE id = ?", [server.accounts.closed!.id]);
    store.dispose();
    const restarted = await launch(platform.disk);
    await until(() => restarted.store.state.status === "signed-out", "the server's refusal");
    expect(restarted.store.state).toMatchObject({ status: "signed-out", error: null, notice: expect.any(String) });
    expect(platform.disk.secrets.has("token.refreshToken")).toBe(false);
    expect(platform.disk.secrets.has("token.accessToken")).toBe(false);
  });

  it("treats a refresh token without a stored account as signed out", async () => {
    const disk = new MemoryDisk();
    disk.secrets.set("token.refreshToken", "r");
    const { store } = await launch(disk);
    expect(store.state).toMatchObject({ status: "signed-out", error: null });
  });
});

describe("applying a manifest", () => {
  it("refuses an older revision of the same workspace: nothing changes and nothing is written", async () => {
    const { store, platform } = await signedIn();
    await until(mirrored(store), "the first pass");
    const held = store.state.manifest!;
    const newer: CatalogManifest = { ...held, revision: 8 };
    await store.applyManifest(newer, store.state.local);
    const write = vi.spyOn(platform, "writeLocalState");
    const before = store.state;
    expect(await store.applyManifest({ ...held, revision: 7, items: [] }, store.state.local)).toEqual({ removals: [], files: 0, bytes: 0 });
    expect(store.state).toBe(before);
    expect(write).not.toHaveBeenCalled();
    await store.applyManifest({ ...held, revision: 8, contentHash: "same-revision" }, store.state.local);
    expect(store.state.manifest?.contentHash).toBe("same-revision");
    await store.applyManifest({ ...held, workspaceId: "rebuilt", revision: 1 }, store.state.local);
    expect(store.state.manifest?.workspaceId).toBe("rebuilt");
  });

  it("defers a destroyed item that is on screen, then purges it and prunes the plan after the presentation", async () => {
    const doomed = await studio.addDeck("Doomed deck");
    const { store, platform } = await signedIn();
    await until(mirrored(store), "the first pass");
    await store.setPlan([doomed.itemId]);
    store.core.dispatch({ type: "present-start", queue: [doomed.itemId], index: 0, stageUrl: "memory://x", nowMs: Date.now() });
    await studio.destroy(doomed.itemId);

    await store.refreshCatalogue();
    expect(store.state.notice).toBe(
      "The studio destroyed an item that is in this session’s run of show. Its copy here is kept until the session ends and deleted at the next sync.",
    );
    expect(store.state.blobs[doomed.itemId]).toBeDefined();
    expect(store.state.planned).toEqual([doomed.itemId]);

    store.core.dispatch({ type: "present-stop" });
    await store.refreshCatalogue();
    expect(store.state.blobs[doomed.itemId]).toBeUndefined();
    expect(store.state.local.versions[doomed.itemId]).toBeUndefined();
    expect(store.state.planned).toEqual([]);
    expect([...platform.disk.files.values()].some((file) => file.blob.itemId === doomed.itemId)).toBe(false);
    expect(store.state.notice).toMatch(/^Removed by the studio: “Doomed deck”\. .+ of local copies deleted\.$/);
    expect(accountOnDisk(platform.disk, server.accounts.rep!.id).planned).toEqual([]);
  });

  it("keeps the records of an item whose files a player holds open and says so", async () => {
    const held = await studio.addDeck("Held deck");
    const { store, platform } = await signedIn();
    await until(mirrored(store), "the first pass");
    platform.disk.heldOpen.add(held.itemId);
    const stored = store.state.blobs[held.itemId]!;
    const cover = { ...stored, handle: `${stored.handle}.thumb.jpg` };
    platform.disk.files.set(cover.handle, { blob: cover, bytes: new Uint8Array(3) });
    await studio.destroy(held.itemId);
    await store.refreshCatalogue();
    expect(store.state.notice).toBe(
      "2 files of items the studio destroyed could not be deleted because something has them open. Deleted at the next sync.",
    );
    expect(store.state.local.versions[held.itemId]).toBeDefined();
    platform.disk.heldOpen.clear();
    await store.refreshCatalogue();
    expect(store.state.local.versions[held.itemId]).toBeUndefined();
  });
});

describe("evicting a local copy", () => {
  it("deletes the file, forgets the item's stored file and record, and writes the record without them", async () => {
    const { store, platform } = await launch();
    const [kept, evicted] = [blob("kept"), blob("gone")];
    for (const stored of [kept, evicted]) platform.disk.files.set(stored.handle, { blob: stored, bytes: new Uint8Array(16) });
    const ready = (stored: typeof kept) => ({ versionId: stored.versionId, state: "ready" as const, path: stored.handle });
    const local = { ...emptyLocalState(), versions: { kept: ready(kept), gone: ready(evicted) } };
    store.core.dispatch({ type: "record-restored", local, blobs: { kept, gone: evicted } });
    await store.evict("gone");
    expect([...platform.disk.files.keys()]).toEqual([kept.handle]);
    expect(store.state.blobs).toEqual({ kept });
    expect(Object.keys(store.state.local.versions)).toEqual(["kept"]);
    expect(Object.keys(record(platform.disk).blobs as object)).toEqual(["kept"]);
  });
});

describe("removals without a version record", () => {
  const removal = { itemId: "lost", title: "Lost film", purgedAt: "2026-03-01T09:30:00.000Z" };
  async function holding() {
    const { store, platform } = await launch();
    const stored = blob("lost");
    platform.disk.files.set(stored.handle, { blob: stored, bytes: new Uint8Array(2048) });
    store.core.dispatch({ type: "record-restored", local: store.state.local, blobs: { lost: stored } });
    return { store, platform, removed: manifest([], { removed: [removal] }) };
  }

  it("purges a destroyed item found only among the stored files", async () => {
    const { store, platform, removed } = await holding();
    const result = await store.applyManifest(removed, store.state.local);
    expect(result).toMatchObject({ files: 1, bytes: 2048, removals: [{ itemId: "lost", versionId: null }] });
    expect(store.state.blobs).toEqual({});
    expect(platform.disk.files.size).toBe(0);
  });

  it("lets no older catalogue land after a newer one while its purge is slow", async () => {
    const { store, removed } = await holding();
    let release = (): void => undefined;
    const slow = new Promise<void>((resolve) => (release = resolve));
    const purge = store.platform.purgeItemFiles.bind(store.platform);
    vi.spyOn(store.platform, "purgeItemFiles").mockImplementationOnce(async (itemId) => {
      await slow;
      return purge(itemId);
    });
    const older = store.applyManifest({ ...removed, revision: 2 }, store.state.local);
    const newer = store.applyManifest({ ...removed, revision: 3 }, store.state.local);
    release();
    await Promise.all([older, newer]);
    expect(store.state.manifest?.revision).toBe(3);
    expect(store.state.blobs).toEqual({});
  });

  it("keeps the item when the purge fails and says it will try again", async () => {
    const { store, removed } = await holding();
    vi.spyOn(store.platform, "purgeItemFiles").mockRejectedValue(new Error("could not delete the file: busy"));
    await store.applyManifest(removed, store.state.local);
    expect(store.state.error).toBe(
      "Could not delete the local copy of “Lost film”, which the studio removed from the catalogue: could not delete the file: busy This will be tried again at the next sync.",
    );
    expect(store.state.blobs.lost).toBeDefined();
  });
});

const rep = { id: "u", name: "Rep", email: "rep@example.test", role: "rep" as const, mustChangePassword: false };
const device = { id: "d", name: "Laptop", platform: "windows" };

describe("sync passes", () => {
  afterEach(() => vi.useRealTimers());

  it("records a grant refused three times on its entry and still ends the pass", async () => {
    const { store } = await launch();
    const catalogue = manifest([item({ id: "a" }), item({ id: "b" })]);
    vi.spyOn(store.core.api, "getManifest").mockResolvedValue(catalogue);
    vi.spyOn(store.core.api, "getDownloadGrant").mockRejectedValue(new Error("Could not obtain a download link"));
    vi.spyOn(store.core.api, "getDownloadGrants").mockRejectedValue(new Error("Could not obtain download links"));
    // The retries wait 400 ms and 800 ms; the clock is the test's, so the pass ends without waiting them out.
    vi.useFakeTimers();
    store.core.dispatch({ type: "signed-in", user: rep, device, manifest: catalogue });
    await vi.advanceTimersByTimeAsync(1_200);
    expect(store.state.sync).toEqual({ running: false, passes: 1 });
    const entries = Object.values(store.state.downloads);
    expect(entries.length).toBe(catalogue.items.length);
    for (const entry of entries) expect(entry).toMatchObject({ phase: "failed", error: "Could not obtain a download link" });
  });

  it("ends a pass whose manifest request fails with the message as the error", async () => {
    const { store } = await signedIn();
    await until(mirrored(store), "the first pass");
    vi.spyOn(store.core.api, "getManifest").mockRejectedValue(new Error("Could not fetch the portfolio catalog (503)"));
    await store.syncNow();
    expect(store.state.sync).toEqual({ running: false, passes: 2 });
    expect(store.state.error).toBe("Could not fetch the portfolio catalog (503)");
  });
});

describe("the connection to the server", () => {
  let relay: ServerRelay;

  beforeEach(async () => {
    relay = await startServerRelay(server.baseUrl);
  });

  afterEach(async () => {
    vi.useRealTimers();
    await relay.close();
  });

  /** Signed in through the relay, with its first pass done. */
  async function signedInThroughRelay() {
    const launched = await launch(new MemoryDisk(), relay.baseUrl);
    const { email, password } = server.accounts.rep!;
    expect(await launched.store.signIn(email, password, "Test laptop")).toBe("signed-in");
    await until(mirrored(launched.store), "the first pass");
    return launched;
  }

  it("records every answer, says a pass could not reach the server, and clears that once it answers", async () => {
    const { store } = await signedInThroughRelay();
    expect(store.state.connection).toEqual({ reachable: true, lastAnsweredAtMs: expect.any(Number) });
    const lastAnswered = store.state.connection.lastAnsweredAtMs;

    await relay.stop();
    await store.syncNow();
    expect(store.state.connection).toEqual({ reachable: false, lastAnsweredAtMs: lastAnswered });
    expect(store.state.error).toBe(SERVER_UNREACHABLE);
    expect(store.state.sync).toMatchObject({ running: false, passes: 2 });

    await relay.resume();
    await store.syncNow();
    expect(store.state.connection.reachable).toBe(true);
    expect(store.state.error).toBeNull();
  });

  it("keeps an unrelated error when the server answers again", async () => {
    const { store } = await signedInThroughRelay();
    await relay.stop();
    await store.syncNow();
    store.core.error("Could not delete the local copy");
    await relay.resume();
    await store.syncNow();
    expect(store.state.error).toBe("Could not delete the local copy");
  });

  it("words a refresh that finds no server, asks again ever less often until the server answers, then runs the pass the outage owed", async () => {
    const { store } = await signedInThroughRelay();
    // Only the store's waits: the requests themselves, and the polling here, run on the real clock.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await relay.stop();
    await store.refreshCatalogue();
    expect(store.state.notice).toBe(REFRESH_UNREACHABLE);

    const getManifest = vi.spyOn(store.core.api, "getManifest");
    const probesEnded = (n: number) => () => getManifest.mock.settledResults.filter((result) => result.type !== "incomplete").length === n;
    vi.advanceTimersByTime(RECONNECT_FIRST_MS - 1);
    expect(getManifest).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    await untilReal(probesEnded(1), "the probe that finds nobody");
    vi.advanceTimersByTime(reconnectDelay(1) - 1);
    expect(getManifest).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    await untilReal(probesEnded(2), "the second probe, twice as late");
    expect(store.state.notice).toBe(REFRESH_UNREACHABLE);

    const passes = store.state.sync.passes;
    await relay.resume();
    vi.advanceTimersByTime(reconnectDelay(2));
    await untilReal(() => store.state.connection.reachable === true, "the probe that finds the server");
    expect(store.state.notice).toBeNull();
    await untilReal(() => store.state.sync.passes > passes, "the automatic pass after the outage");
    const calls = getManifest.mock.calls.length;
    vi.advanceTimersByTime(RECONNECT_LONGEST_MS * 3);
    expect(getManifest).toHaveBeenCalledTimes(calls);
  });

  it("keeps the signed-out window's record of the outage and words a sign-in that cannot reach the server", async () => {
    const { store } = await launch(new MemoryDisk(), relay.baseUrl);
    await relay.stop();
    const { email, password } = server.accounts.rep!;
    expect(await store.signIn(email, password, "Test laptop")).toBe("failed");
    expect(store.state).toMatchObject({ status: "signed-out", error: SERVER_UNREACHABLE, connection: { reachable: false } });
    await relay.resume();
    expect(await store.signIn(email, "not the password", "Test laptop")).toBe("refused");
    expect(store.state.connection.reachable).toBe(true);
    expect(store.state.error).not.toBe(SERVER_UNREACHABLE);
  });
});

describe("starting without the server", () => {
  let relay: ServerRelay;

  beforeEach(async () => {
    relay = await startServerRelay(server.baseUrl);
  });

  afterEach(async () => {
    await relay.close();
  });

  /** Yesterday: signed in through the relay, mirrored and planned. Today: the server is gone and the app starts. */
  async function startedOffline(account: "rep" | "paused" = "rep") {
    const yesterday = await launch(new MemoryDisk(), relay.baseUrl);
    const { email, password } = server.accounts[account]!;
    await yesterday.store.signIn(email, password, "Test laptop");
    await until(mirrored(yesterday.store), "the first pass");
    const plan = yesterday.store.state.manifest!.items.slice(0, 2).map((entry) => entry.itemId);
    await yesterday.store.setPlan(plan);
    yesterday.store.dispose();
    await relay.stop();
    const today = await launch(yesterday.platform.disk, relay.baseUrl);
    await until(() => today.store.state.connection.reachable === false, "the account check to find the server gone");
    return { ...today, yesterday: yesterday.store.state, plan };
  }

  it("opens the library the laptop holds, marked offline, presents from it, and checks the account once the server answers", async () => {
    const { store, platform, yesterday, plan } = await startedOffline();
    expect(store.state).toMatchObject({
      status: "ready",
      user: { email: server.accounts.rep!.email },
      manifest: { contentHash: yesterday.manifest!.contentHash },
      planned: plan,
      connection: { reachable: false },
    });
    expect(selectServerOutage(store.state)).toEqual({ lastReachedAtMs: Date.parse(yesterday.local.lastSyncAt!) });
    expect(platform.disk.secrets.get("token.refreshToken")).toBeTruthy();

    await store.present(store.state.planned, 0);
    expect(store.state.presenting).toMatchObject({ active: true, index: 0 });
    expect(store.state.stageUrl).toEqual(expect.any(String));
    await store.stopPresenting();

    const check = vi.spyOn(store.core.api, "refreshSession");
    await relay.resume();
    // What the window regaining focus does.
    await store.refreshCatalogue();
    await until(() => check.mock.settledResults.some((result) => result.type === "fulfilled"), "the account check");
    expect(selectServerOutage(store.state)).toBeNull();
    expect(store.state.status).toBe("ready");
  });

  it("signs out an account whose session ended while the laptop was offline, but only once Stop is pressed", async () => {
    const { store, platform } = await startedOffline();
    await store.present(store.state.planned, 0);
    await server.ctx.db.run("UPDATE devices SET status = 'revoked' WHERE id = ?", [store.state.device!.id]);
    await relay.resume();
    await store.refreshCatalogue();
    await until(() => store.state.error === "This device has been signed out. Sign in again.", "the ended session to be told");
    expect(store.state).toMatchObject({ status: "ready", presenting: { active: true } });

    await store.stopPresenting();
    await until(() => store.state.status === "signed-out", "the sign-out at Stop");
    expect(store.state.notice).toBe("This device has been signed out. Sign in again.");
    expect(store.state.planned).toEqual([]);
    expect(platform.disk.secrets.has("token.refreshToken")).toBe(false);
  });

  it("lands on the sign-in screen with the failure's message when the laptop holds no catalogue yet, and keeps the tokens", async () => {
    const { store, platform } = await signedIn();
    await until(mirrored(store), "the first pass");
    store.dispose();
    platform.disk.parts = { catalogue: null, library: null, accounts: null };
    const tokens = platform.disk.secrets.get("token.refreshToken");
    const offline = await launch(platform.disk, await deadAddress());
    expect(offline.store.state).toMatchObject({ status: "signed-out", error: SERVER_UNREACHABLE });
    expect(platform.disk.secrets.get("token.refreshToken")).toBe(tokens);
  });
});

describe("an account closed during the day", () => {
  const setActive = (active: 0 | 1) =>
    server.ctx.db.run("UPDATE users SET active = ? WHERE id = ?", [active, server.accounts.paused!.id]);

  afterEach(() => setActive(1));

  it("says what happened, presents on until Stop, takes it back when the account is opened again, and signs out at Stop", async () => {
    const { store } = await signedIn("paused");
    await until(mirrored(store), "the first pass");
    await store.present([store.state.manifest!.items[0]!.itemId], 0);

    await setActive(0);
    await store.refreshCatalogue();
    await until(() => store.state.error === DISABLED_SENTENCE, "the account's refusal in the server's words");
    expect(store.state).toMatchObject({ status: "ready", presenting: { active: true } });

    await setActive(1);
    await store.refreshCatalogue();
    await until(() => store.state.error === null, "the refusal to be taken back");

    await setActive(0);
    await store.refreshCatalogue();
    await until(() => store.state.error === DISABLED_SENTENCE, "the second refusal");
    await store.stopPresenting();
    await until(() => store.state.status === "signed-out", "the sign-out at Stop");
    expect(store.state.notice).toBe(DISABLED_SENTENCE);
  });
});

describe("a refresh during a pass", () => {
  /** A signed-in window whose automatic pass hangs on its one download until released. */
  async function hangingPass() {
    const { store } = await launch();
    const catalogue = manifest([item({ id: "a" })]);
    const getManifest = vi.spyOn(store.core.api, "getManifest").mockResolvedValue(catalogue);
    const grant = { url: "https://storage/a", artifactId: "a-v1-file", filename: "a.mp4", mime: "video/mp4", sizeBytes: 1000, checksumSha256: "0" };
    vi.spyOn(store.core.api, "getDownloadGrant").mockResolvedValue(grant);
    vi.spyOn(store.core.api, "getDownloadGrants").mockResolvedValue([grant]);
    let release = (): void => undefined;
    const released = new Promise<void>((resolve) => (release = resolve));
    vi.spyOn(store.platform, "downloadAndStore").mockImplementation(async () => {
      await released;
      throw new Error("connection reset");
    });
    vi.useFakeTimers();
    store.core.dispatch({ type: "signed-in", user: rep, device, manifest: catalogue });
    await vi.advanceTimersByTimeAsync(0);
    expect(store.state.sync.running).toBe(true);
    return { store, getManifest, release };
  }

  afterEach(() => vi.useRealTimers());

  it("applies a catalogue read during the pass at once, and the pass fetches its new title", async () => {
    const { store, getManifest, release } = await hangingPass();
    const changed = manifest([item({ id: "a" }), item({ id: "b" })], { revision: 2 });
    getManifest.mockResolvedValue(changed);
    await store.refreshCatalogue();
    expect(store.state.manifest).toBe(changed);
    expect(store.state.sync.running).toBe(true);
    // A transfer enters the state with the next progress frame.
    await vi.advanceTimersByTimeAsync(PROGRESS_INTERVAL_MS);
    expect(store.state.downloads["b:b-v1"]).toBeDefined();
    release();
    await vi.advanceTimersByTimeAsync(1_200);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.state.sync).toMatchObject({ running: false, passes: 1 });
    // The pass took the new catalogue as its own: nothing reads it a third time.
    expect(getManifest).toHaveBeenCalledTimes(2);
  });

  it("gives a catalogue that changed during the pass without being read its own pass once that pass ends", async () => {
    const { store, getManifest, release } = await hangingPass();
    const changed = manifest([item({ id: "a" }), item({ id: "b" })], { revision: 2 });
    store.core.dispatch({ type: "catalogue-applied", manifest: changed, local: store.state.local, goneItemIds: [] });
    getManifest.mockResolvedValue(changed);
    release();
    await vi.advanceTimersByTimeAsync(1_200);
    await vi.advanceTimersByTimeAsync(0);
    expect(getManifest).toHaveBeenCalledTimes(2);
    expect(store.state.sync.running).toBe(true);
  });
});

describe("deck covers", () => {
  it("draws only the decks a view shows, one at a time once mirrored, and tries an unrenderable deck at most twice", async () => {
    const platform = new MemoryPlatform();
    const rendered: { address: string; ready: boolean; passRunning: boolean }[] = [];
    let failing = true;
    let drawing = 0;
    let mostAtOnce = 0;
    const store = createPresenterStore({
      platform,
      baseUrl: server.baseUrl,
      renderDeckCover: async (address) => {
        const itemId = store.state.manifest!.items.find((entry) => address.includes(entry.itemId))!.itemId;
        rendered.push({ address, ready: store.state.local.versions[itemId]?.state === "ready", passRunning: store.state.sync.running });
        drawing += 1;
        mostAtOnce = Math.max(mostAtOnce, drawing);
        await Promise.resolve();
        drawing -= 1;
        if (failing) throw new Error("the document could not be read");
        return `blob:cover-${rendered.length}`;
      },
    });
    stores.push(store);
    await store.booted;
    await store.signIn(server.accounts.rep!.email, server.accounts.rep!.password, "Test laptop");
    const decks = store.state.manifest!.items.filter((entry) => entry.kind === "deck");
    expect(decks.length).toBeGreaterThan(1);
    const [unseen, ...shown] = decks;
    // Asked for before the bytes are here: drawn once they are.
    for (const deck of shown) store.wantCover(deck.itemId);
    await until(mirrored(store), "the first pass");
    // One attempt when the pass ends, one more after the next pass, and none after that.
    await until(() => rendered.length === shown.length, "one attempt per deck shown");
    await store.syncNow();
    await until(() => rendered.length === shown.length * 2, "two attempts per deck shown");
    await store.syncNow();
    expect(rendered).toHaveLength(shown.length * 2);
    expect(rendered.every((call) => call.ready && !call.passRunning)).toBe(true);
    expect(rendered.some((call) => call.address.includes(unseen!.itemId))).toBe(false);
    expect(mostAtOnce).toBe(1);

    failing = false;
    const second = createPresenterStore({ platform, baseUrl: server.baseUrl, renderDeckCover: async () => "blob:cover" });
    stores.push(second);
    await second.booted;
    for (const deck of decks) second.wantCover(deck.itemId);
    await until(() => decks.every((deck) => second.state.thumbnails[thumbnailKey(deck)] === "blob:cover"), "every deck's cover");
  });
});

describe("telemetry", () => {
  it("keeps events recorded offline across a restart and sends them once the server answers", async () => {
    const { store, platform } = await signedIn();
    await until(mirrored(store), "the first pass");
    const itemId = store.state.manifest!.items[0]!.itemId;
    const count = async () => (await server.ctx.db.get<{ n: number }>("SELECT COUNT(*) AS n FROM events WHERE item_id = ?", [itemId]))!.n;
    const before = await count();
    store.dispose();

    const offline = await launch(platform.disk, await deadAddress());
    offline.store.core.recordPresentation({
      itemId, versionId: null, runOfShowId: null, startedAt: "2026-03-01T09:30:00.000Z", endedAt: "2026-03-01T09:31:00.000Z",
    });
    offline.store.dispose();

    const online = await launch(platform.disk);
    expect(online.store.state.status).toBe("ready");
    await until(async () => (await count()) === before + 1, "the event to reach the server");
    await until(() => accountOnDisk(platform.disk, server.accounts.rep!.id).telemetry.pending.length === 0, "the sent event to leave the record");
  });
});

describe("workspace values and suggestions", () => {
  it("adds, repeats and removes a facet value with its notices, reloading the values each time", async () => {
    const { store } = await launch();
    await store.signIn(server.accounts.admin!.email, server.accounts.admin!.password, "Test laptop");
    await until(() => store.state.status === "ready", "the sign-in");
    await store.addFacetValue("sectors", "  Museums & Galleries ");
    expect(store.state.notice).toBe("Added “Museums Galleries”.");
    expect(store.state.addedFacets.sectors).toContain("museums-galleries");
    await store.addFacetValue("sectors", "museums galleries");
    expect(store.state.notice).toBe("“Museums Galleries” was already there.");
    await store.removeFacetValue("sectors", "museums-galleries");
    expect(store.state.notice).toBe("Removed “Museums Galleries”.");
    expect(store.state.addedFacets.sectors).not.toContain("museums-galleries");
  });

  it("holds the server's suggestion and words a server fault for the rep", async () => {
    const { store } = await signedIn();
    await store.suggest(emptyBuyerContext(20));
    expect(store.state.suggestion).toMatchObject({ slots: expect.any(Array), targetSeconds: 1200 });
    vi.spyOn(store.core.api, "suggestRunOfShow").mockRejectedValueOnce(new ApiError(502, "Could not build a suggestion (502)"));
    await store.suggest(emptyBuyerContext(20));
    expect(store.state.notice).toBe("The console could not build a suggestion. You can still browse the library and present.");
    vi.spyOn(store.core.api, "suggestRunOfShow").mockRejectedValueOnce(new ApiError(400, "Pick a meeting length"));
    await store.suggest(emptyBuyerContext(20));
    expect(store.state.notice).toBe("Pick a meeting length");
    // Typed as it stands: the server's rule answers, and the held plan stays.
    await store.suggest({ ...emptyBuyerContext(20), meetingMinutes: 1000 });
    expect(store.state.notice).toBe("A meeting runs from 5 to 480 whole minutes");
    expect(store.state.suggestion).toMatchObject({ targetSeconds: 1200 });
  });
});

describe("run of show edits", () => {
  it("answers changes made while a write is under way with one more write that carries all of them", async () => {
    const { store, platform } = await launch();
    store.core.takeAccount("u");
    let release = () => {};
    const firstWriteHeld = new Promise<void>((resolve) => (release = resolve));
    const written: RecordPartTexts[] = [];
    const keep = platform.writeLocalState.bind(platform);
    const write = vi.spyOn(platform, "writeLocalState").mockImplementation(async (parts) => {
      if (written.length === 0) await firstWriteHeld;
      written.push(parts);
      await keep(parts);
    });
    const first = store.addManyToPlan(["a"]);
    await until(() => write.mock.calls.length === 1, "the first write to start");
    const later = [store.addManyToPlan(["b"]), store.addManyToPlan(["c"]), store.togglePlanItem("a")];
    release();
    await Promise.all([first, ...later]);
    expect(write).toHaveBeenCalledTimes(2);
    expect(accountOnDisk(platform.disk, "u").planned).toEqual(["b", "c"]);
  });
  it("writes only edits that change the list", async () => {
    const { store, platform } = await launch();
    store.core.takeAccount("u");
    const write = vi.spyOn(platform, "writeLocalState");
    await store.addManyToPlan(["a", "b", "b", "c"]);
    expect(store.state.planned).toEqual(["a", "b", "c"]);
    await store.addManyToPlan(["a", "c"]);
    await store.moveInPlan("a", -1);
    await store.moveInPlan("zzz", 1);
    await store.moveInPlanTo("c", 2);
    expect(write).toHaveBeenCalledTimes(1);
    await store.removeFromPlan("zzz");
    await store.togglePlanItem("b");
    await store.moveInPlanTo("c", 0);
    expect(store.state.planned).toEqual(["c", "a"]);
    expect(write).toHaveBeenCalledTimes(4);
    expect(accountOnDisk(platform.disk, "u").planned).toEqual(["c", "a"]);
    await store.clearPlan();
    await store.clearPlan();
    expect(write).toHaveBeenCalledTimes(5);
  });
});
