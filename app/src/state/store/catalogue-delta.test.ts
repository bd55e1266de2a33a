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
let store: PresenterStore;

beforeAll(async () => {
  server = await startTestServer({ accounts: { admin: { role: "admin", name: "Alex Admin" }, rep: { role: "rep", name: "Riley Rep" } } });
  studio = await openStudio(server, server.accounts.admin!);
  for (const title of ["Harbour credentials", "Airport walkthrough", "Quay at dusk"]) await studio.addDeck(title);
  store = createPresenterStore({ platform: new MemoryPlatform(), baseUrl: server.baseUrl });
  await store.booted;
  await store.signIn(server.accounts.rep!.email, server.accounts.rep!.password, "Test laptop");
}, 60_000);

afterAll(async () => {
  store?.dispose();
  await server?.close();
});

afterEach(() => vi.restoreAllMocks());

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
