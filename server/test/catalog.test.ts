import { existsSync, readdirSync, utimesSync, writeFileSync } from "node:fs";
import { get } from "node:http";
import { gunzipSync } from "node:zlib";
import { join } from "node:path";
import { MAX_GRANTS_PER_REQUEST, type CatalogManifest, type DownloadGrants } from "@orvane/shared";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { writePdf } from "../src/demo/pdf.ts";
import { ABANDONED_AFTER_MS, sweepAbandonedUploads } from "../src/services/abandoned-uploads.ts";
import { startTestServer, type TestServer } from "../src/testing.ts";
import { call, createItemWithFile, sha256, signIn, uploadInto, type SignedIn } from "./support.ts";

let clock = Date.parse("2026-03-01T09:00:00.000Z");
let server: TestServer;
let admin: SignedIn;
let rep: SignedIn;

const deck = writePdf([
  { title: "Kestrel Bay", lines: ["Three towers on the water"] },
  { title: "Numbers", lines: ["40% faster sales"], links: [{ label: "Walkthrough", uri: "https://www.youtube.com/watch?v=demo" }] },
  { title: "Next steps", lines: [] },
]);

async function manifestOf(session: SignedIn): Promise<CatalogManifest> {
  return (await call(server, "GET", "/api/sync/manifest", { token: session.accessToken })).body as CatalogManifest;
}

beforeAll(async () => {
  server = await startTestServer({ now: () => clock });
  admin = await signIn(server, server.accounts.admin!);
  rep = await signIn(server, server.accounts.rep!);
});
afterAll(() => server.close());

describe("an upload from presign to the manifest", () => {
  let itemId: string;
  let artifactId: string;

  beforeAll(async () => {
    ({ itemId, artifactId } = await createItemWithFile(server, admin.accessToken, { title: "Kestrel Bay deck", kind: "video" }, {
      name: "Kestrel Bay.pdf",
      mime: "application/pdf",
      bytes: deck,
    }));
    await server.ctx.derivations.idle();
    await call(server, "PATCH", `/api/items/${itemId}`, { token: admin.accessToken, body: { status: "published" } });
  });

  it("lets the file decide the kind, counts its pages and publishes it to reps", async () => {
    const manifest = await manifestOf(rep);
    const entry = manifest.items.find((item) => item.itemId === itemId);
    expect(entry).toMatchObject({ kind: "deck", presentationArtifactId: artifactId, payloadBytes: deck.length, runtimeMs: 90_000 });
    expect(entry?.artifacts[0]).toMatchObject({ checksumSha256: sha256(deck), pageCount: 3 });
  });

  it("grants a signed address that serves the bytes, byte ranges and nothing once tampered with or expired", async () => {
    const grant = await call(server, "GET", `/api/artifacts/${artifactId}/download`, { token: rep.accessToken });
    const { url, sizeBytes, checksumSha256 } = grant.body as { url: string; sizeBytes: number; checksumSha256: string };
    expect(url.startsWith(server.baseUrl)).toBe(true);

    const whole = await fetch(url);
    expect(whole.status).toBe(200);
    expect(sha256(Buffer.from(await whole.arrayBuffer()))).toBe(checksumSha256);

    const part = await fetch(url, { headers: { range: "bytes=10-19" } });
    expect(part.status).toBe(206);
    expect(part.headers.get("content-range")).toBe(`bytes 10-19/${sizeBytes}`);
    expect(Buffer.from(await part.arrayBuffer())).toEqual(deck.subarray(10, 20));

    const resumed = await fetch(url, { headers: { range: `bytes=${sizeBytes - 5}-` } });
    expect(Buffer.from(await resumed.arrayBuffer())).toEqual(deck.subarray(sizeBytes - 5));

    const beyond = await fetch(url, { headers: { range: `bytes=${sizeBytes}-` } });
    expect(beyond.status).toBe(416);
    expect(beyond.headers.get("content-range")).toBe(`bytes */${sizeBytes}`);

    const tampered = url.replace(/signature=./, (match) => (match.endsWith("A") ? match.slice(0, -1) + "B" : match.slice(0, -1) + "A"));
    expect((await fetch(tampered)).status).toBe(403);
    expect((await fetch(url.replace(artifactId, itemId))).status).toBe(403);

    clock += 16 * 60 * 1000;
    const expired = await fetch(url);
    expect(expired.status).toBe(403);
    expect(await expired.json()).toEqual({ error: "This link has expired. Ask the app for a new one." });
  });

  it("refuses a rep a grant for a file that is not published, asked for alone or among others", async () => {
    rep = await signIn(server, server.accounts.rep!);
    admin = await signIn(server, server.accounts.admin!);
    const draft = await createItemWithFile(server, admin.accessToken, { title: "Unreleased", kind: "deck" }, {
      name: "draft.pdf",
      mime: "application/pdf",
      bytes: writePdf([{ title: "Draft", lines: [] }]),
    });
    expect((await call(server, "GET", `/api/artifacts/${draft.artifactId}/download`, { token: rep.accessToken })).status).toBe(403);
    expect((await call(server, "GET", `/api/artifacts/${draft.artifactId}/download`, { token: admin.accessToken })).status).toBe(200);

    const together = await call(server, "POST", "/api/artifacts/download-grants", {
      token: rep.accessToken,
      body: { artifactIds: [draft.artifactId, artifactId, "art_gone"] },
    });
    expect(together.status).toBe(200);
    expect((together.body as DownloadGrants).grants).toEqual([
      { artifactId: draft.artifactId, refused: "That file is not part of the published catalogue." },
      expect.objectContaining({ artifactId, checksumSha256: sha256(deck), url: expect.stringContaining(server.baseUrl) }),
      { artifactId: "art_gone", refused: "That file does not exist. It may have been deleted." },
    ]);
    for (const artifactIds of [[], Array.from({ length: MAX_GRANTS_PER_REQUEST + 1 }, () => artifactId)]) {
      expect((await call(server, "POST", "/api/artifacts/download-grants", { token: rep.accessToken, body: { artifactIds } })).status).toBe(400);
    }
    expect((await call(server, "POST", "/api/artifacts/download-grants", { body: { artifactIds: [artifactId] } })).status).toBe(401);
  });
});

interface Detail {
  status: string;
  currentVersion: { id: string; versionNo: number; artifacts: { id: string; checksumSha256: string }[] };
  openVersion: { id: string; versionNo: number; playableArtifacts: number } | null;
}

const detailOf = async (itemId: string) => (await call(server, "GET", `/api/items/${itemId}`, { token: admin.accessToken })).body as Detail;
const publish = (itemId: string) => call(server, "PATCH", `/api/items/${itemId}`, { token: admin.accessToken, body: { status: "published" } });
const secondDeck = writePdf([{ title: "Kestrel Bay, re-cut", lines: ["With the night sequence"] }]);

describe("publishing needs a file a rep can play", () => {
  it("refuses an item with nothing uploaded, or only an upload that never landed, and leaves it a draft", async () => {
    const created = await call(server, "POST", "/api/items", { token: admin.accessToken, body: { title: "Nothing yet", kind: "video" } });
    const itemId = (created.body as { id: string }).id;
    const empty = await publish(itemId);
    expect(empty).toMatchObject({ status: 409, body: { error: expect.stringMatching(/^Nothing in v1 can be played yet, so reps would get nothing\. Upload its master/) } });

    await call(server, "POST", "/api/artifacts/upload", {
      token: admin.accessToken,
      body: { itemId, versionId: (await detailOf(itemId)).currentVersion.id, role: "source", filename: "never.pdf", mime: "application/pdf", sizeBytes: 10, checksumSha256: "0".repeat(64) },
    });
    expect((await publish(itemId)).status).toBe(409);
    expect((await detailOf(itemId)).status).toBe("draft");
  });
});

describe("a new version of a live item", () => {
  let itemId: string;
  let firstArtifactId: string;

  beforeAll(async () => {
    ({ itemId, artifactId: firstArtifactId } = await createItemWithFile(server, admin.accessToken, { title: "Versioned deck", kind: "deck" }, {
      name: "Versioned.pdf",
      mime: "application/pdf",
      bytes: deck,
    }));
    expect((await publish(itemId)).status).toBe(200);
  });

  const entryFor = async () => (await manifestOf(rep)).items.find((item) => item.itemId === itemId);

  it("leaves reps on the published version until the opened one holds a file and is published", async () => {
    const before = await manifestOf(rep);
    const opened = await call(server, "POST", `/api/items/${itemId}/versions`, { token: admin.accessToken, body: { changelog: "Night re-cut" } });
    expect(opened).toMatchObject({ status: 201, body: { versionNo: 2 } });
    expect((await manifestOf(rep)).contentHash).toBe(before.contentHash);
    expect(await detailOf(itemId)).toMatchObject({ currentVersion: { versionNo: 1 }, openVersion: { versionNo: 2, playableArtifacts: 0 } });

    const another = await call(server, "POST", `/api/items/${itemId}/versions`, { token: admin.accessToken, body: { changelog: "Yet another" } });
    expect(another).toMatchObject({ status: 409, body: { error: expect.stringMatching(/^v2 is already open/) } });
    expect(await publish(itemId)).toMatchObject({ status: 409, body: { error: expect.stringMatching(/^Nothing in v2 can be played yet/) } });
    expect(await entryFor()).toMatchObject({ versionNo: 1, presentationArtifactId: firstArtifactId });

    const secondArtifactId = await uploadInto(server, admin.accessToken, itemId, (opened.body as { id: string }).id, {
      name: "Versioned, re-cut.pdf",
      mime: "application/pdf",
      bytes: secondDeck,
    });
    expect(await entryFor()).toMatchObject({ versionNo: 1, presentationArtifactId: firstArtifactId });

    expect((await publish(itemId)).status).toBe(200);
    expect(await entryFor()).toMatchObject({ versionNo: 2, changelog: "Night re-cut", presentationArtifactId: secondArtifactId });
    expect(await detailOf(itemId)).toMatchObject({ status: "published", currentVersion: { versionNo: 2 }, openVersion: null });
  });

  it("replaces the master of a live version with a new upload, never keeping two", async () => {
    const current = (await detailOf(itemId)).currentVersion;
    const replaced = current.artifacts.map((artifact) => artifact.id);
    const master = writePdf([{ title: "Kestrel Bay, corrected", lines: ["One typo fewer"] }]);
    const replacement = await uploadInto(server, admin.accessToken, itemId, current.id, { name: "Corrected.pdf", mime: "application/pdf", bytes: master });

    const entry = await entryFor();
    expect(entry?.artifacts.map((artifact) => [artifact.id, artifact.checksumSha256])).toEqual([[replacement, sha256(master)]]);
    expect(entry?.presentationArtifactId).toBe(replacement);
    for (const id of replaced) expect(await server.ctx.storage.sizeOf(id)).toBeNull();
  });
});

describe("a refused upload stores nothing", () => {
  const bytes = Buffer.from("%PDF-1.4 exactly forty bytes of a file..");

  it.each([
    ["larger than announced", Buffer.concat([bytes, Buffer.from("extra")]), 413, "larger than the 40 bytes"],
    ["shorter than announced", bytes.subarray(0, 30), 400, "Only 30 of the 40 bytes arrived"],
    ["different from its checksum", Buffer.from(bytes.toString().replace("forty", "FORTY")), 400, "does not match the checksum"],
  ])("when the file is %s", async (_case, sent, status, sentence) => {
    const created = await call(server, "POST", "/api/items", { token: admin.accessToken, body: { title: "Broken upload", kind: "deck" } });
    const itemId = (created.body as { id: string }).id;
    const detail = await call(server, "GET", `/api/items/${itemId}`, { token: admin.accessToken });
    const versionId = (detail.body as { currentVersion: { id: string } }).currentVersion.id;
    const ticket = await call(server, "POST", "/api/artifacts/upload", {
      token: admin.accessToken,
      body: { itemId, versionId, role: "source", filename: "x.pdf", mime: "application/pdf", sizeBytes: bytes.length, checksumSha256: sha256(bytes).toUpperCase() },
    });
    const { artifactId, uploadUrl } = ticket.body as { artifactId: string; uploadUrl: string };

    const put = await fetch(uploadUrl, { method: "PUT", body: sent });
    expect(put.status).toBe(status);
    expect(((await put.json()) as { error: string }).error).toContain(sentence);
    expect(await server.ctx.storage.sizeOf(artifactId)).toBeNull();
    expect(readdirSync(join(server.dataDir, "incoming"))).toEqual([]);

    const commit = await call(server, "POST", `/api/artifacts/${artifactId}/commit`, { token: admin.accessToken, body: {} });
    expect(commit.status).toBe(409);
    const board = await call(server, "GET", "/api/publish-board", { token: admin.accessToken });
    expect((board.body as { failedArtifacts: { id: string }[] }).failedArtifacts.map((entry) => entry.id)).toContain(artifactId);
  });

  it("refuses a PUT without a valid signature or outside the issued ids", async () => {
    const { artifactId } = await createItemWithFile(server, admin.accessToken, { title: "Once", kind: "deck" }, { name: "a.pdf", mime: "application/pdf", bytes });
    const forged = await fetch(`${server.baseUrl}/uploads/${artifactId}?expires=99999999999&signature=abc`, { method: "PUT", body: bytes });
    expect(forged.status).toBe(403);
    expect((await fetch(`${server.baseUrl}/uploads/..%2F..%2Fetc?expires=1&signature=x`, { method: "PUT", body: bytes })).status).toBe(403);
  });
});

describe("the manifest's content hash", () => {
  it("stays the same for a save that changes nothing and moves with any visible change", async () => {
    const { itemId } = await createItemWithFile(server, admin.accessToken, { title: "Harbour film", kind: "deck" }, {
      name: "harbour.pdf",
      mime: "application/pdf",
      bytes: writePdf([{ title: "Harbour", lines: [] }]),
    });
    await server.ctx.derivations.idle();
    await call(server, "PATCH", `/api/items/${itemId}`, { token: admin.accessToken, body: { status: "published" } });
    const before = await manifestOf(rep);

    clock += 60_000;
    await call(server, "PATCH", `/api/items/${itemId}`, { token: admin.accessToken, body: { status: "published", title: "Harbour film" } });
    expect(await manifestOf(rep)).toEqual(before);

    const draft = await call(server, "POST", "/api/items", { token: admin.accessToken, body: { title: "Unseen draft", kind: "deck" } });
    await call(server, "PATCH", `/api/items/${(draft.body as { id: string }).id}`, { token: admin.accessToken, body: { title: "Still unseen" } });
    const unchanged = await manifestOf(rep);
    expect(unchanged.revision).toBeGreaterThan(before.revision);
    expect(unchanged.generatedAt).not.toBe(before.generatedAt);
    expect(unchanged.contentHash).toBe(before.contentHash);

    await call(server, "PATCH", `/api/items/${itemId}`, { token: admin.accessToken, body: { summary: "Now with a summary" } });
    expect((await manifestOf(rep)).contentHash).not.toBe(before.contentHash);
  });
});

describe("destroying an item", () => {
  it("removes its files and keeps it in `removed` for good", async () => {
    const { itemId, artifactId } = await createItemWithFile(server, admin.accessToken, { title: "Old tower", kind: "deck" }, {
      name: "old.pdf",
      mime: "application/pdf",
      bytes: writePdf([{ title: "Old", lines: [] }]),
    });
    await server.ctx.derivations.idle();
    await call(server, "PATCH", `/api/items/${itemId}`, { token: admin.accessToken, body: { status: "published" } });
    await call(server, "POST", "/api/events", {
      token: rep.accessToken,
      body: { events: [{ itemId, startedAt: "2026-03-01T09:00:00.000Z", endedAt: "2026-03-01T09:01:00.000Z", dwellMs: 60_000 }] },
    });

    const purge = await call(server, "DELETE", `/api/items/${itemId}/purge`, { token: admin.accessToken });
    expect(purge.body).toMatchObject({ id: itemId, title: "Old tower", versions: 1, files: 1, filesLeft: 0, viewings: 1 });
    expect(await server.ctx.storage.sizeOf(artifactId)).toBeNull();
    expect((await call(server, "GET", `/api/items/${itemId}`, { token: admin.accessToken })).status).toBe(404);

    await createItemWithFile(server, admin.accessToken, { title: "Later work", kind: "deck" }, {
      name: "later.pdf",
      mime: "application/pdf",
      bytes: writePdf([{ title: "Later", lines: [] }]),
    });
    const manifest = await manifestOf(rep);
    expect(manifest.items.some((item) => item.itemId === itemId)).toBe(false);
    expect(manifest.removed).toContainEqual({ itemId, title: "Old tower", purgedAt: expect.any(String) });
  });
});

describe("destroying an item reps never saw", () => {
  it("leaves its title out of `removed`", async () => {
    const { itemId } = await createItemWithFile(server, admin.accessToken, { title: "Secret bid draft", kind: "deck" }, {
      name: "secret.pdf",
      mime: "application/pdf",
      bytes: writePdf([{ title: "Secret", lines: [] }]),
    });
    expect((await call(server, "DELETE", `/api/items/${itemId}/purge`, { token: admin.accessToken })).status).toBe(200);
    const manifest = await manifestOf(rep);
    expect(manifest.removed.map((removal) => removal.title)).not.toContain("Secret bid draft");
  });

  it("names a published item renamed in draft by the title reps last saw", async () => {
    const { itemId } = await createItemWithFile(server, admin.accessToken, { title: "Harbour deck", kind: "deck" }, {
      name: "harbour.pdf",
      mime: "application/pdf",
      bytes: writePdf([{ title: "Harbour", lines: [] }]),
    });
    const patch = (body: object) => call(server, "PATCH", `/api/items/${itemId}`, { token: admin.accessToken, body });
    await patch({ status: "published" });
    await patch({ title: "Harbour deck 2026" });
    await patch({ status: "draft" });
    await patch({ title: "Harbour takeover bid for Kestrel" });
    expect((await call(server, "DELETE", `/api/items/${itemId}/purge`, { token: admin.accessToken })).status).toBe(200);
    const removal = (await manifestOf(rep)).removed.find((entry) => entry.itemId === itemId);
    expect(removal?.title).toBe("Harbour deck 2026");
  });
});

describe("upload media types", () => {
  async function presign(filename: string, mime: string) {
    const created = await call(server, "POST", "/api/items", { token: admin.accessToken, body: { title: "Typed upload", kind: "deck" } });
    const itemId = (created.body as { id: string }).id;
    const detail = await call(server, "GET", `/api/items/${itemId}`, { token: admin.accessToken });
    const versionId = (detail.body as { currentVersion: { id: string } }).currentVersion.id;
    return call(server, "POST", "/api/artifacts/upload", {
      token: admin.accessToken,
      body: { itemId, versionId, role: "source", filename, mime, sizeBytes: 10, checksumSha256: "a".repeat(64) },
    });
  }

  it.each([
    ["a web page", "page.html", "text/html"],
    ["a drawing that can carry script", "logo.svg", "image/svg+xml"],
    ["an untyped file of no known kind", "notes.txt", "application/octet-stream"],
  ])("refuses %s", async (_case, filename, mime) => {
    expect(await presign(filename, mime)).toMatchObject({ status: 400, body: { details: [{ path: "mime" }] } });
  });

  it.each([
    ["a typed video, without its parameters", "clip.mp4", "Video/MP4; codecs=avc1", "video/mp4"],
    ["an untyped Keynote deck, by its name", "pitch.key", "application/octet-stream", "application/vnd.apple.keynote"],
    ["a Keynote deck the system calls a PGP key", "pitch.key", "application/pgp-keys", "application/vnd.apple.keynote"],
    ["a video named as one but sent as a page", "clip.mp4", "text/html", "video/mp4"],
    ["a type with a line break, by its name", "clip.mp4", "video/mp4\r\nx-injected: 1", "video/mp4"],
  ])("accepts %s", async (_case, filename, mime, stored) => {
    const ticket = await presign(filename, mime);
    expect(ticket.status).toBe(201);
    const { artifactId } = ticket.body as { artifactId: string };
    expect(await server.ctx.db.get("SELECT mime FROM artifacts WHERE id = ?", [artifactId])).toEqual({ mime: stored });
  });

  it("serves files with their known type, unsniffable and unable to run script, and an unknown stored type as plain bytes", async () => {
    const bytes = Buffer.from("<html><script>alert(1)</script></html>");
    const { artifactId } = await createItemWithFile(server, admin.accessToken, { title: "Sneaky", kind: "image" }, {
      name: "sneaky.png",
      mime: "image/png",
      bytes,
    });
    // A row stored before types were checked.
    await server.ctx.db.run("UPDATE artifacts SET mime = ? WHERE id = ?", ["text/html\nx: y", artifactId]);
    const grant = await call(server, "GET", `/api/artifacts/${artifactId}/download`, { token: admin.accessToken });
    const served = await fetch((grant.body as { url: string }).url);
    expect(served.status).toBe(200);
    expect(served.headers.get("content-type")).toBe("application/octet-stream");
    expect(served.headers.get("x-content-type-options")).toBe("nosniff");
    expect(served.headers.get("content-security-policy")).toContain("sandbox");
  });
});

describe("fetching the manifest", () => {
  it("answers 304 to a device that holds the current one, and the full manifest once the catalogue changes", async () => {
    const first = await fetch(`${server.baseUrl}/api/sync/manifest`, { headers: { authorization: `Bearer ${rep.accessToken}` } });
    const etag = first.headers.get("etag");
    expect(etag).toBeTruthy();
    expect(first.headers.get("cache-control")).toBe("private, no-cache");
    const held = (await first.json()) as CatalogManifest;

    const again = await fetch(`${server.baseUrl}/api/sync/manifest`, { headers: { authorization: `Bearer ${rep.accessToken}`, "if-none-match": etag! } });
    expect(again.status).toBe(304);
    expect(await again.text()).toBe("");

    await call(server, "POST", "/api/items", { token: admin.accessToken, body: { title: "A change", kind: "deck" } }).then((created) =>
      call(server, "PATCH", `/api/items/${(created.body as { id: string }).id}`, { token: admin.accessToken, body: { title: "A changed title" } }),
    );
    const changed = await fetch(`${server.baseUrl}/api/sync/manifest`, { headers: { authorization: `Bearer ${rep.accessToken}`, "if-none-match": etag! } });
    expect(changed.status).toBe(200);
    expect(((await changed.json()) as CatalogManifest).revision).toBeGreaterThan(held.revision);
  });

  it("is compressed for a client that asks, and the same manifest", async () => {
    const plain = await manifestOf(rep);
    const port = Number(new URL(server.baseUrl).port);
    const answer = await new Promise<{ encoding: string | undefined; body: Buffer }>((resolve, reject) => {
      get({ host: "127.0.0.1", port, path: "/api/sync/manifest", headers: { authorization: `Bearer ${rep.accessToken}`, "accept-encoding": "gzip" } }, (response) => {
        const chunks: Buffer[] = [];
        response.on("data", (chunk: Buffer) => chunks.push(chunk));
        response.on("end", () => resolve({ encoding: response.headers["content-encoding"], body: Buffer.concat(chunks) }));
      }).on("error", reject);
    });
    expect(answer.encoding).toBe("gzip");
    expect(JSON.parse(gunzipSync(answer.body).toString("utf8"))).toEqual(plain);
  });
});

describe("presentation events", () => {
  const event = (itemId: string, overrides: Record<string, unknown> = {}) => ({
    itemId,
    startedAt: "2026-03-01T09:00:00.000Z",
    endedAt: "2026-03-01T09:01:00.000Z",
    dwellMs: 60_000,
    ...overrides,
  });

  it("keeps viewings of published items, drops made-up ids and counts them on the board", async () => {
    const { itemId } = await createItemWithFile(server, admin.accessToken, { title: "Shown a lot", kind: "deck" }, {
      name: "shown.pdf",
      mime: "application/pdf",
      bytes: writePdf([{ title: "Shown", lines: [] }]),
    });
    await call(server, "PATCH", `/api/items/${itemId}`, { token: admin.accessToken, body: { status: "published" } });
    const posted = await call(server, "POST", "/api/events", {
      token: rep.accessToken,
      body: { events: [event(itemId), event(itemId, { dwellMs: 30_000 }), ...Array.from({ length: 50 }, () => event("itm_made_up"))] },
    });
    expect(posted).toMatchObject({ status: 200, body: { accepted: 2, ignored: 50 } });
    const board = await call(server, "GET", "/api/publish-board", { token: admin.accessToken });
    const mostShown = (board.body as { mostShown: { itemId: string; shows: number; avgDwellMs: number }[] }).mostShown;
    expect(mostShown).toContainEqual({ itemId, title: "Shown a lot", shows: 2, avgDwellMs: 45_000 });
    expect(mostShown.map((entry) => entry.itemId)).not.toContain("itm_made_up");
  });

  it("keeps the events it can and names the ones it refuses by their place in the batch", async () => {
    const { itemId } = await createItemWithFile(server, admin.accessToken, { title: "Shown overnight", kind: "deck" }, {
      name: "overnight.pdf",
      mime: "application/pdf",
      bytes: writePdf([{ title: "Overnight", lines: [] }]),
    });
    await call(server, "PATCH", `/api/items/${itemId}`, { token: admin.accessToken, body: { status: "published" } });
    const overnight = { startedAt: "2026-02-27T08:00:00.000Z", endedAt: "2026-02-28T09:00:00.000Z", dwellMs: 25 * 60 * 60 * 1000 };
    const posted = await call(server, "POST", "/api/events", {
      token: rep.accessToken,
      body: {
        events: [
          event(itemId, overnight),
          event(itemId),
          event(itemId, { startedAt: "yesterday" }),
          event(itemId, { endedAt: "2026-03-01T08:00:00.000Z" }),
          event(itemId, { startedAt: "2031-01-01T00:00:00Z", endedAt: "2031-01-01T00:01:00Z" }),
          event(itemId, { runOfShowId: "r".repeat(65) }),
          { startedAt: "2026-03-01T09:00:00.000Z", endedAt: "2026-03-01T09:01:00.000Z", dwellMs: 1 },
          "not a viewing",
          event("itm_made_up"),
        ],
      },
    });
    expect(posted).toEqual({
      status: 200,
      headers: expect.anything(),
      body: {
        accepted: 1,
        ignored: 1,
        refused: [
          { index: 0, message: "A viewing lasts less than a day." },
          { index: 2, message: "A viewing starts at a date and time that has passed." },
          { index: 3, message: "A viewing cannot end before it starts." },
          { index: 4, message: "A viewing starts at a date and time that has passed. A viewing ends at a date and time that has passed." },
          { index: 5, message: "A run-of-show id is at most 64 characters long." },
          { index: 6, message: "A viewing names the item it showed." },
          { index: 7, message: "A viewing is an object of fields." },
        ],
      },
    });
    const kept = await server.ctx.db.all("SELECT dwell_ms AS \"dwellMs\" FROM events WHERE item_id = ?", [itemId]);
    expect(kept).toEqual([{ dwellMs: 60_000 }]);
  });

  it.each([
    ["not a list", { events: "many" }],
    ["an empty list", { events: [] }],
  ])("refuses a batch that is %s as a whole", async (_case, body) => {
    const posted = await call(server, "POST", "/api/events", { token: rep.accessToken, body });
    expect(posted.status).toBe(400);
    expect((posted.body as { details: { path: string }[] }).details.map((detail) => detail.path)).toEqual(["events"]);
  });

  it("refuses a device sending more than an hour of meetings could hold", async () => {
    const flood = await signIn(server, server.accounts.rep!);
    const batch = { events: Array.from({ length: 200 }, () => event("itm_made_up")) };
    const statuses = [];
    for (let n = 0; n < 11; n += 1) statuses.push((await call(server, "POST", "/api/events", { token: flood.accessToken, body: batch })).status);
    expect(statuses.slice(0, 10).every((status) => status === 200)).toBe(true);
    expect(statuses[10]).toBe(429);
  });

  it("bounds an account however many devices it signs in", async () => {
    const batch = { events: Array.from({ length: 200 }, () => event("itm_made_up")) };
    const devices = [await signIn(server, server.accounts.operator!), await signIn(server, server.accounts.operator!), await signIn(server, server.accounts.operator!)];
    const statuses: number[] = [];
    for (const device of devices) {
      for (let n = 0; n < 10; n += 1) statuses.push((await call(server, "POST", "/api/events", { token: device.accessToken, body: batch })).status);
    }
    expect(statuses.slice(0, 20).every((status) => status === 200)).toBe(true);
    expect(statuses.slice(20)).toEqual(Array(10).fill(429));
    const third = await call(server, "POST", "/api/events", { token: devices[2]!.accessToken, body: batch });
    expect(third.body).toEqual({ error: "This account has sent more viewings than an hour of meetings holds. They will be sent again later." });
  });
});

describe("uploads nobody finished", () => {
  it("are swept with their half-received and their sent but never committed files once a day has passed", async () => {
    const created = await call(server, "POST", "/api/items", { token: admin.accessToken, body: { title: "Given up", kind: "deck" } });
    const itemId = (created.body as { id: string }).id;
    const detail = await call(server, "GET", `/api/items/${itemId}`, { token: admin.accessToken });
    const versionId = (detail.body as { currentVersion: { id: string } }).currentVersion.id;
    const open = async (bytes: Buffer) =>
      (await call(server, "POST", "/api/artifacts/upload", {
        token: admin.accessToken,
        body: { itemId, versionId, role: "source", filename: "x.pdf", mime: "application/pdf", sizeBytes: bytes.length, checksumSha256: sha256(bytes) },
      })).body as { artifactId: string; uploadUrl: string };
    const { artifactId } = await open(Buffer.from("never sent"));
    const sentBytes = Buffer.from("%PDF-1.4 sent, then the studio closed");
    const sent = await open(sentBytes);
    expect((await fetch(sent.uploadUrl, { method: "PUT", body: sentBytes })).status).toBe(200);
    expect(await server.ctx.storage.sizeOf(sent.artifactId)).toBe(sentBytes.length);
    const leftover = join(server.dataDir, "incoming", `${artifactId}.cut`);
    writeFileSync(leftover, "half");
    const longAgo = new Date(Date.now() - 2 * ABANDONED_AFTER_MS);
    utimesSync(leftover, longAgo, longAgo);

    clock += ABANDONED_AFTER_MS + 60_000;
    await sweepAbandonedUploads(server.ctx);
    expect(existsSync(leftover)).toBe(false);
    for (const id of [artifactId, sent.artifactId]) {
      expect(await server.ctx.db.get("SELECT 1 AS present FROM artifacts WHERE id = ?", [id])).toBeUndefined();
    }
    expect(await server.ctx.storage.sizeOf(sent.artifactId)).toBeNull();
  });
});
