import { zCatalogManifest, type CatalogManifest, type ManifestDelta } from "@orvane/shared";
import type { TestServer } from "@orvane/server/src/testing.ts";
import { startTestServer } from "@orvane/server/src/testing.ts";
import { updateItem } from "@orvane/server/src/services/catalog.ts";
import { afterAll, afterEach, beforeAll, expect, it, vi } from "vitest";
import { MemoryPlatform } from "../testing/memory-platform.ts";
import { openStudio, type Studio } from "../testing/library-server.ts";
import type { PresenterStore } from "./index.ts";
import { createPresenterStore } from "./index.ts";

let server: TestServer;
let studio: Studio;
let platform: MemoryPlatform;
let store: PresenterStore;

beforeAll(async () => {
  server = await startTestServer({ accounts: { admin: { role: "admin", name: "Alex Admin" }, rep: { role: "rep", name: "Riley Rep" } } });
  studio = await openStudio(server, server.accounts.admin!);
  for (const title of ["Harbour credentials", "Airport walkthrough", "Quay at dusk"]) await studio.addDeck(title);
  platform = new MemoryPlatform();
  store = createPresenterStore({ platform, baseUrl: server.baseUrl });
  await store.booted;
  await store.signIn(server.accounts.rep!.email, server.accounts.rep!.password, "Test laptop");
}, 60_000);

afterAll(async () => {
  store?.dispose();
  await server?.close();
});

afterEach(() => vi.restoreAllMocks());

/** Polls until the condition holds; the store's work is asynchronous and runs at its own pace. */
async function until(condition: () => boolean, what: string): Promise<void> {
  const deadline = Date.now() + 4_000;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

async function wholeManifest(): Promise<CatalogManifest> {
  const { manifests } = server.ctx;
  return zCatalogManifest.parse(JSON.parse(manifests.json(await manifests.current()).toString()));
}

/** Every manifest request the store makes from now on, each answered by `alter` when given. */
function manifestRequests(alter?: (delta: ManifestDelta) => ManifestDelta): URL[] {
  const seen: URL[] = [];
  const send = globalThis.fetch;
  vi.spyOn(globalThis, "fetch").mockImplementation(async (input, init) => {
    const url = new URL(input instanceof Request ? input.url : String(input));
    if (url.pathname !== "/api/sync/manifest") return send(input, init);
    seen.push(url);
    const answer = await send(input, init);
    if (!alter || !url.searchParams.has("since")) return answer;
    return Response.json(alter((await answer.json()) as ManifestDelta));
  });
  return seen;
}

async function rename(itemId: string, title: string): Promise<void> {
  await updateItem(server.ctx, itemId, { title });
}

it("makes the whole manifest from what changed since the catalogue it holds", async () => {
  const held = store.state.manifest!;
  const requests = manifestRequests();
  await rename(held.items[1]!.itemId, "Airport at night");
  await studio.destroy(held.items[2]!.itemId);
  await store.refreshCatalogue();

  expect(requests.map((url) => url.search)).toEqual([`?since=${held.revision}&workspace=${held.workspaceId}`]);
  expect(store.state.manifest).toEqual(await wholeManifest());
  // Items nothing changed are the ones already held, not copies read again.
  expect(store.state.manifest!.items[0]).toBe(held.items[0]);
});

it("keeps the catalogue it holds when nothing changed since", async () => {
  await store.refreshCatalogue();
  const held = store.state.manifest;
  await store.refreshCatalogue();
  expect(store.state.manifest).toBe(held);
});

it.each([
  { answer: "skips a revision", alter: (delta: ManifestDelta) => ({ ...delta, since: delta.since - 1 }) },
  { answer: "is of another workspace", alter: (delta: ManifestDelta) => ({ ...delta, workspaceId: "wsp_rebuilt" }) },
  { answer: "counts more items than it leads to", alter: (delta: ManifestDelta) => ({ ...delta, itemCount: delta.itemCount + 1 }) },
])("reads the whole manifest when a delta $answer", async ({ alter }) => {
  const held = store.state.manifest!;
  const requests = manifestRequests(alter);
  await rename(held.items[0]!.itemId, `Harbour ${held.revision}`);
  await store.refreshCatalogue();

  expect(requests.map((url) => url.searchParams.has("since"))).toEqual([true, false]);
  expect(store.state.manifest).toEqual(await wholeManifest());
});

it("shows a changed catalogue while the record of the one before is still being written", async () => {
  const [first, second] = store.state.manifest!.items;
  let release = () => {};
  const held = new Promise<void>((resolve) => (release = resolve));
  const write = platform.writeLocalState.bind(platform);
  vi.spyOn(platform, "writeLocalState").mockImplementation(async (text) => {
    await held;
    return write(text);
  });
  const titleOf = (itemId: string) => store.state.manifest!.items.find((item) => item.itemId === itemId)?.title;

  await rename(first!.itemId, "Harbour, held on disk");
  const writing = store.refreshCatalogue();
  await until(() => titleOf(first!.itemId) === "Harbour, held on disk", "the first change");
  await rename(second!.itemId, "Airport, shown at once");
  const next = store.refreshCatalogue();
  await until(() => titleOf(second!.itemId) === "Airport, shown at once", "the second change, with the first record unwritten");

  release();
  await Promise.all([writing, next]);
});
