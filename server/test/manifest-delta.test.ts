import { applyManifestDelta, zCatalogManifest, zManifestDelta, type CatalogManifest, type ManifestDelta } from "@orvane/shared";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { writePdf } from "../src/demo/pdf.ts";
import { ManifestCache } from "../src/services/manifest-cache.ts";
import { startTestServer, type TestServer } from "../src/testing.ts";
import { call, createItemWithFile, signIn, uploadInto, type SignedIn } from "./support.ts";

let clock = Date.parse("2026-03-01T09:00:00.000Z");
let server: TestServer;
let admin: SignedIn;
let rep: SignedIn;
const ids: Record<string, string> = {};

async function manifestAnswer(query = ""): Promise<unknown> {
  const answer = await call(server, "GET", `/api/sync/manifest${query}`, { token: rep.accessToken });
  expect(answer.status).toBe(200);
  return answer.body;
}

const wholeManifest = async (): Promise<CatalogManifest> => zCatalogManifest.parse(await manifestAnswer());
const deltaSince = async (held: CatalogManifest): Promise<ManifestDelta> =>
  zManifestDelta.parse(await manifestAnswer(`?since=${held.revision}&workspace=${encodeURIComponent(held.workspaceId)}`));

const edit = (name: string, body: unknown) => call(server, "PATCH", `/api/items/${ids[name]}`, { token: admin.accessToken, body });

async function publishedDeck(title: string): Promise<string> {
  const { itemId } = await createItemWithFile(server, admin.accessToken, { title, kind: "deck" }, {
    name: `${title}.pdf`,
    mime: "application/pdf",
    bytes: writePdf([{ title, lines: [] }]),
  });
  await server.ctx.derivations.idle();
  await call(server, "PATCH", `/api/items/${itemId}`, { token: admin.accessToken, body: { status: "published" } });
  return itemId;
}

beforeAll(async () => {
  server = await startTestServer({ now: () => clock });
  admin = await signIn(server, server.accounts.admin!);
  rep = await signIn(server, server.accounts.rep!);
  for (const name of ["harbour", "tower", "quay", "ferry", "dock"]) ids[name] = await publishedDeck(name);
  const draft = await createItemWithFile(server, admin.accessToken, { title: "lighthouse", kind: "deck" }, {
    name: "lighthouse.pdf",
    mime: "application/pdf",
    bytes: writePdf([{ title: "Lighthouse", lines: [] }]),
  });
  ids.lighthouse = draft.itemId;
  await server.ctx.derivations.idle();
});
afterAll(() => server.close());

describe("a manifest since a revision", () => {
  const tags = { facets: { sectors: ["hospitality"], serviceLines: [], regions: [], clientTypes: [], years: [] }, signals: {} };

  it.each([
    { change: "a rename", listed: ["tower"], unlisted: [], make: () => edit("tower", { title: "Tower at dusk" }) },
    { change: "a retag", listed: ["quay"], unlisted: [], make: () => edit("quay", { tags }) },
    { change: "an unpublish", listed: [], unlisted: ["ferry"], make: () => edit("ferry", { status: "draft" }) },
    { change: "a publish", listed: ["lighthouse"], unlisted: [], make: () => edit("lighthouse", { status: "published" }) },
    {
      change: "a new version",
      listed: ["harbour"],
      unlisted: [],
      make: async () => {
        const opened = await call(server, "POST", `/api/items/${ids.harbour}/versions`, { token: admin.accessToken, body: { changelog: "Night cut" } });
        const versionId = (opened.body as { id: string }).id;
        await uploadInto(server, admin.accessToken, ids.harbour!, versionId, { name: "night.pdf", mime: "application/pdf", bytes: writePdf([{ title: "Night", lines: [] }]) });
        await server.ctx.derivations.idle();
        await edit("harbour", { status: "published" });
      },
    },
    {
      change: "a new master in the version reps have",
      listed: ["tower"],
      unlisted: [],
      make: async () => {
        const detail = await call(server, "GET", `/api/items/${ids.tower}`, { token: admin.accessToken });
        const versionId = (detail.body as { currentVersion: { id: string } }).currentVersion.id;
        await uploadInto(server, admin.accessToken, ids.tower!, versionId, { name: "recut.pdf", mime: "application/pdf", bytes: writePdf([{ title: "Recut", lines: [] }]) });
        await server.ctx.derivations.idle();
      },
    },
    {
      change: "a purge",
      listed: [],
      unlisted: ["dock"],
      make: () => call(server, "DELETE", `/api/items/${ids.dock}/purge`, { token: admin.accessToken }),
    },
  ])("after $change, leads from the revision before to the whole manifest after", async ({ listed, unlisted, make }) => {
    const held = await wholeManifest();
    clock += 60_000;
    await make();
    const delta = await deltaSince(held);
    const whole = await wholeManifest();

    expect(delta.revision).toBeGreaterThan(held.revision);
    expect(delta.changed.map(({ item }) => item.itemId)).toEqual(listed.map((name) => ids[name]));
    expect(delta.unlisted).toEqual(unlisted.map((name) => ids[name]));
    expect(applyManifestDelta(held, delta)).toEqual(whole);
    // Built from the revision before, the manifest is the one a build from nothing gives.
    const rebuilt = (await new ManifestCache(server.ctx.db, () => clock).current()).manifest;
    expect(rebuilt).toEqual(whole);
  });

  it("answers a delta over several changes, and an empty one to a device that is current", async () => {
    const held = await wholeManifest();
    await edit("tower", { title: "Tower at night" });
    await edit("tower", { summary: "Lit from below" });
    await edit("quay", { status: "archived" });
    // Back among the items it was listed between.
    await edit("ferry", { status: "published" });
    const whole = await wholeManifest();
    const delta = await deltaSince(held);
    expect(applyManifestDelta(held, delta)).toEqual(whole);
    expect(whole.items.map((item) => item.itemId).indexOf(ids.ferry!)).toBeLessThan(whole.items.length - 1);
    expect((await new ManifestCache(server.ctx.db, () => clock).current()).manifest).toEqual(whole);
    expect(await deltaSince(whole)).toMatchObject({ since: whole.revision, revision: whole.revision, changed: [], unlisted: [], removed: [] });
  });

  it.each([
    { case: "of another workspace", query: (held: CatalogManifest) => `?since=${held.revision}&workspace=ws_rebuilt` },
    { case: "of a revision this server has not reached", query: (held: CatalogManifest) => `?since=${held.revision + 1}&workspace=${held.workspaceId}` },
    { case: "without its workspace", query: (held: CatalogManifest) => `?since=${held.revision}` },
  ])("answers the whole manifest to a device asking from a catalogue $case", async ({ query }) => {
    const held = await wholeManifest();
    expect(zCatalogManifest.parse(await manifestAnswer(query(held)))).toEqual(held);
  });

  it("answers the whole manifest from a revision older than what the database recorded changes since", async () => {
    const held = await wholeManifest();
    await edit("tower", { title: "Tower in fog" });
    await server.ctx.db.run("UPDATE workspace SET delta_floor = revision");
    expect(await manifestAnswer(`?since=${held.revision}&workspace=${held.workspaceId}`)).toEqual(await wholeManifest());
  });

  it("refuses a revision that is not a number, saying which field", async () => {
    const answer = await call(server, "GET", "/api/sync/manifest?since=yesterday&workspace=ws", { token: rep.accessToken });
    expect(answer.status).toBe(400);
    expect(JSON.stringify(answer.body)).toContain("since");
  });
});
