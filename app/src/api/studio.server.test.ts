import { createHash } from "node:crypto";
import { startTestServer, type TestServer } from "@orvane/server/src/testing.ts";
import { emptyBuyerContext } from "@orvane/shared";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ApiClient, type TokenName, type TokenStore } from "./client.ts";
import { failureOf } from "./testing.ts";
import { studioApi } from "./studio.ts";

// Every studio call, and the reps' catalogue calls that read what the studio made, against
// the reference library server. Bytes go to storage with a plain PUT here; the upload
// itself, with its progress, runs in a real browser (test/browser).

let server: TestServer;

beforeAll(async () => {
  server = await startTestServer();
});

afterAll(async () => {
  await server.close();
});

function memoryTokens(): TokenStore {
  const held = new Map<TokenName, string>();
  return {
    read: async (name) => held.get(name) ?? null,
    write: async (name, value) => void held.set(name, value),
    clear: async () => held.clear(),
  };
}

async function signedIn(account: string): Promise<ApiClient> {
  const api = new ApiClient(server.baseUrl, memoryTokens());
  const { email, password } = server.accounts[account]!;
  await api.login({ email, password, deviceName: "Studio laptop", platform: "web" });
  return api;
}

/** A published image item with one committed master, made through the studio's own calls. */
async function publishedImage(api: ApiClient, title: string) {
  const bytes = Buffer.from(`bytes of ${title}`);
  const checksumSha256 = createHash("sha256").update(bytes).digest("hex");
  const { id } = await studioApi.createItem(api, { title, kind: "image", summary: null, clientName: null });
  const versionId = (await studioApi.item(api, id)).currentVersion!.id;
  const ticket = await studioApi.presignUpload(api, {
    itemId: id,
    versionId,
    role: "source",
    filename: `${title}.png`,
    mime: "image/png",
    sizeBytes: bytes.length,
    checksumSha256,
  });
  const put = await fetch(new URL(ticket.uploadUrl, server.baseUrl), { method: "PUT", body: bytes });
  expect(put.status).toBe(200);
  await studioApi.commitArtifact(api, ticket.artifactId, { durationMs: null, width: 64, height: 48, pageCount: null });
  await studioApi.saveItem(api, id, { status: "published" });
  return { id, versionId, artifactId: ticket.artifactId, bytes, checksumSha256 };
}

describe("the catalogue", () => {
  it("creates, lists, saves, versions, archives and destroys an item", async () => {
    const api = await signedIn("admin");

    const created = await studioApi.createItem(api, { title: "Harbour tour", kind: "video" });
    expect(created).toEqual({ id: expect.any(String), title: "Harbour tour" });
    await expect(studioApi.saveItem(api, created.id, { summary: "The new quay", status: "draft" })).resolves.toEqual({
      id: created.id,
      status: "draft",
    });
    const detail = await studioApi.item(api, created.id);
    expect(detail).toMatchObject({ id: created.id, summary: "The new quay", kind: "video" });
    await expect(studioApi.createVersion(api, created.id, { changelog: "Re-cut intro" })).resolves.toEqual({
      id: expect.any(String),
      versionNo: detail.currentVersion!.versionNo + 1,
    });
    const listed = await studioApi.items(api);
    expect(listed.items.map((item) => item.id)).toContain(created.id);

    await expect(studioApi.archiveItem(api, created.id)).resolves.toMatchObject({ archived: true });
    const archived = await studioApi.items(api, { status: "archived" });
    expect(archived.items.map((item) => [item.id, item.status])).toEqual([[created.id, "archived"]]);

    await expect(studioApi.purgeItem(api, created.id)).resolves.toMatchObject({ id: created.id, title: "Harbour tour" });
    const gone = await failureOf(studioApi.item(api, created.id));
    expect(gone.status).toBe(404);
    expect(gone.message).not.toContain("nothing is served at that address");
  });

  it("passes on field refusals of an item body", async () => {
    const api = await signedIn("admin");

    const failure = await failureOf(studioApi.createItem(api, { title: "", kind: "video" }));

    expect(failure.status).toBe(400);
    expect(failure.fieldError("title")).not.toBeNull();
  });

  it("publishes a committed master that a rep then sees in the manifest and may fetch", async () => {
    const admin = await signedIn("admin");
    const item = await publishedImage(admin, "Quay at dusk");
    const rep = await signedIn("rep");

    const manifest = await rep.getManifest();
    expect(manifest.items.find((entry) => entry.itemId === item.id)).toMatchObject({
      presentationArtifactId: item.artifactId,
      status: "published",
    });

    const grant = await rep.getDownloadGrant(item.artifactId);
    expect(grant).toMatchObject({ artifactId: item.artifactId, sizeBytes: item.bytes.length, checksumSha256: item.checksumSha256 });
    const fetched = Buffer.from(await (await fetch(new URL(grant.url, server.baseUrl))).arrayBuffer());
    expect(fetched.equals(item.bytes)).toBe(true);

    const suggestion = await rep.suggestRunOfShow(emptyBuyerContext());
    expect(suggestion.slots.map((slot) => slot.itemId)).toContain(item.id);

    const now = new Date().toISOString();
    const event = { deviceId: "", itemId: item.id, versionId: item.versionId, runOfShowId: null, startedAt: now, endedAt: now, dwellMs: 1200, repRating: 1 as const };
    await expect(rep.recordEvents([event])).resolves.toEqual({ outcome: "recorded", refused: [] });
    // Refused by its position or with its whole batch: either way it is never sent again.
    expect([{ outcome: "recorded", refused: [0] }, { outcome: "malformed" }]).toContainEqual(
      await rep.recordEvents([{ ...event, dwellMs: -1 }]),
    );
  });

  it("refuses a grant for an artifact that does not exist with the server's sentence", async () => {
    const rep = await signedIn("rep");

    const failure = await failureOf(rep.getDownloadGrant("art_missing"));

    expect(failure.status).toBe(404);
    expect(failure.message).not.toBe("Could not obtain a download link");
  });

  it("shows the attention board", async () => {
    const api = await signedIn("admin");

    const board = await studioApi.board(api);

    expect(board.counts.total).toBeGreaterThan(0);
    expect(Array.isArray(board.pendingUploads)).toBe(true);
  });
});

describe("the team", () => {
  it("invites, disables, resets and removes a person", async () => {
    const api = await signedIn("admin");

    const { id } = await studioApi.invite(api, {
      email: "newcomer@example.test",
      name: "Nia Newcomer",
      role: "rep",
      password: "Copper-Kettle-Horizon-58",
    });
    expect((await studioApi.users(api)).users.find((user) => user.id === id)).toMatchObject({
      email: "newcomer@example.test",
      active: true,
      mustChangePassword: true,
    });

    await studioApi.setUserActive(api, id, false);
    expect((await studioApi.users(api)).users.find((user) => user.id === id)?.active).toBe(false);

    await expect(studioApi.resetPassword(api, id, "Silver-Orchard-Lantern-93")).resolves.toEqual({ id, devicesSignedOut: 0 });
    await expect(studioApi.removeUser(api, id)).resolves.toEqual({
      id,
      name: "Nia Newcomer",
      email: "newcomer@example.test",
      devicesRemoved: 0,
    });
    expect((await studioApi.users(api)).users.map((user) => user.id)).not.toContain(id);
  });

  it("names the refused field of a password an administrator chose", async () => {
    const api = await signedIn("admin");

    const failure = await failureOf(studioApi.resetPassword(api, server.accounts.rep!.id, "short"));

    expect(failure.status).toBe(400);
    expect(failure.fieldError("password")).toBe(failure.message);
  });
});
