import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { FastifyInstance } from "fastify";
import type { UserRole } from "@orvane/shared";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { buildApp } from "../src/app.ts";
import type { ServerContext } from "../src/context.ts";
import { createAccount } from "../src/services/accounts.ts";

const PASSWORD = "Plenty-Long-Secret-7";
let dataDir: string;
let app: FastifyInstance;
let ctx: ServerContext;
const tokens: Record<string, string> = {};
const ids: Record<string, string> = {};

async function send(method: "GET" | "POST" | "PATCH" | "DELETE", url: string, who: string | null, payload?: unknown) {
  const response = await app.inject({
    method,
    url,
    headers: who ? { authorization: `Bearer ${tokens[who]}` } : {},
    ...(payload === undefined ? {} : { payload: payload as object }),
  });
  return { status: response.statusCode, body: response.body ? JSON.parse(response.body) : null, raw: response.body };
}

async function addAccount(key: string, role: UserRole): Promise<void> {
  const row = await createAccount(ctx, { email: `${key}@example.test`, name: key, role, password: PASSWORD, mustChangePassword: false });
  ids[key] = row.id;
  const login = await send("POST", "/api/auth/login", null, { email: row.email, password: PASSWORD, deviceName: "bench", platform: "web" });
  tokens[key] = login.body.accessToken;
}

beforeAll(async () => {
  dataDir = mkdtempSync(join(tmpdir(), "orvane-routes-"));
  ({ app, ctx } = await buildApp({ dataDir }));
  for (const role of ["super_admin", "admin", "operator", "rep"] as const) await addAccount(role, role);
});
afterAll(async () => {
  await app.close();
  rmSync(dataDir, { recursive: true, force: true });
});

describe("routes the server does not have", () => {
  it.each([
    ["GET", "/api/run-of-shows"],
    ["GET", "/api/nothing-here"],
    ["POST", "/api/auth/logout"],
    ["GET", "/favicon.ico"],
  ] as const)("%s %s answers a bare 404", async (method, url) => {
    const response = await send(method, url, "admin");
    expect(response.status).toBe(404);
    expect(response.raw).toBe("");
  });
});

describe("refused bodies", () => {
  it.each([
    ["an item without a title", "/api/items", { kind: "video" }, ["title"]],
    ["an unknown kind and a bad facet", "/api/items", { title: "X", kind: "film", tags: { facets: { sectors: ["Real Estate"] }, signals: {} } }, ["kind", "tags.facets.sectors.0"]],
    ["a changelog of two characters", "/api/items/whatever/versions", { changelog: "ab" }, ["changelog"]],
    ["a meeting of 4 minutes", "/api/run-of-shows/suggest", { context: { meetingMinutes: 4 } }, ["context.meetingMinutes"]],
    ["no events", "/api/events", { events: [] }, ["events"]],
    ["201 events", "/api/events", { events: Array.from({ length: 201 }, () => ({ itemId: "i", startedAt: "a", endedAt: "b", dwellMs: 1 })) }, ["events"]],
    ["an upload with a short checksum", "/api/artifacts/upload", { itemId: "i", versionId: "v", role: "source", filename: "a.mp4", mime: "video/mp4", sizeBytes: 1, checksumSha256: "a".repeat(63) }, ["checksumSha256"]],
  ])("%s is refused with its fields", async (_case, url, payload, paths) => {
    const response = await send("POST", url, "admin", payload);
    expect(response.status).toBe(400);
    expect(response.body.error).toBe("Request body failed validation");
    expect(response.body.details.map((detail: { path: string }) => detail.path)).toEqual(paths);
  });

  it("a body that is not JSON gets a sentence, not a stack", async () => {
    const response = await app.inject({
      method: "POST",
      url: "/api/items",
      headers: { authorization: `Bearer ${tokens.admin}`, "content-type": "application/json" },
      payload: "{not json",
    });
    expect(response.statusCode).toBe(400);
    expect(JSON.parse(response.body)).toEqual({ error: expect.any(String) });
  });

  it("an invitation whose password contains the invitee's address is refused at `password`", async () => {
    const response = await send("POST", "/api/reps", "admin", { email: "jordan@example.test", name: "Jordan Lee", role: "rep", password: "Xy!jordan-2026-ok" });
    expect(response.body.details).toEqual([{ path: "password", message: "A password must not be your own name or email address" }]);
  });
});

describe("who may act on whom", () => {
  const roles = ["super_admin", "admin", "operator", "rep"] as const;
  const actAllowed: Record<string, string[]> = { super_admin: ["admin", "operator", "rep"], admin: ["operator", "rep"], operator: ["rep"], rep: [] };
  const removeAllowed: Record<string, string[]> = { super_admin: ["super_admin", "admin", "operator", "rep"], admin: ["operator", "rep"], operator: [], rep: [] };
  const pairs = roles.flatMap((actor) => roles.map((target) => [actor, target] as const));

  it.each(pairs)("%s disabling and re-enabling %s", async (actor, target) => {
    const key = `${actor}-on-${target}`;
    await createAccount(ctx, { email: `${key}@example.test`, name: key, role: target, password: PASSWORD, mustChangePassword: false });
    const row = (await ctx.db.get<{ id: string }>("SELECT id FROM users WHERE email = ?", [`${key}@example.test`]))!;
    const response = await send("PATCH", `/api/reps/${row.id}`, actor, { active: false });
    expect(response.status).toBe(actAllowed[actor]!.includes(target) ? 200 : 403);
  });

  it.each(pairs)("%s removing %s", async (actor, target) => {
    const key = `${actor}-removes-${target}`;
    const row = await createAccount(ctx, { email: `${key}@example.test`, name: key, role: target, password: PASSWORD, mustChangePassword: false });
    const response = await send("DELETE", `/api/reps/${row.id}`, actor);
    expect(response.status).toBe(removeAllowed[actor]!.includes(target) ? 200 : 403);
  });

  it.each([
    ["super_admin", "admin", 201],
    ["admin", "operator", 201],
    ["admin", "super_admin", 403],
    ["admin", "admin", 403],
    ["operator", "rep", 201],
    ["rep", "rep", 403],
  ] as const)("%s inviting %s answers %i", async (actor, role, status) => {
    const response = await send("POST", "/api/reps", actor, { email: `${actor}-invites-${role}@example.test`, name: "New Person", role, password: "Zebra-Crossing-481" });
    expect(response.status).toBe(status);
  });

  it("refuses acting on one's own account, while one super admin may remove another", async () => {
    expect(await send("PATCH", `/api/reps/${ids.admin}`, "admin", { active: false })).toMatchObject({ status: 403, body: { error: "This is your own account" } });
    expect((await send("DELETE", `/api/reps/${ids.super_admin}`, "super_admin")).status).toBe(403);
    await addAccount("second_owner", "super_admin");
    expect((await send("DELETE", `/api/reps/${ids.second_owner}`, "super_admin")).body).toMatchObject({ id: ids.second_owner, devicesRemoved: 1 });
  });

  it("keeps catalogue editing and the team list away from reps", async () => {
    expect((await send("POST", "/api/items", "rep", { title: "X", kind: "video" })).status).toBe(403);
    expect((await send("POST", "/api/items", "operator", { title: "X", kind: "video" })).status).toBe(403);
    expect((await send("GET", "/api/publish-board", "operator")).status).toBe(403);
    expect((await send("GET", "/api/reps", "rep")).status).toBe(403);
    expect((await send("GET", "/api/sync/manifest", null)).status).toBe(401);
  });
});

describe("facet values", () => {
  it("stores the slug, refuses removing a value items wear and says how many", async () => {
    const added = await send("POST", "/api/facets", "admin", { facet: "sectors", value: "  Hospitality & Leisure " });
    expect(added.body).toEqual({ facet: "sectors", value: "hospitality-leisure", added: true });
    expect((await send("POST", "/api/facets", "admin", { facet: "sectors", value: "hospitality leisure" })).body.added).toBe(false);
    expect((await send("POST", "/api/facets", "admin", { facet: "sectors", value: "Sports" })).body).toEqual({ facet: "sectors", value: "sports", added: false });
    expect((await send("POST", "/api/facets", "admin", { facet: "sectors", value: "&&" })).body.details[0].path).toBe("value");
    expect((await send("POST", "/api/facets", "admin", { facet: "deliveryTypes", value: "x" })).body.details[0].path).toBe("facet");

    for (const title of ["Spa launch", "Hotel lobby"]) {
      await send("POST", "/api/items", "admin", { title, kind: "image", tags: { facets: { sectors: ["hospitality-leisure"] }, signals: {} } });
    }
    const refused = await send("DELETE", "/api/facets", "admin", { facet: "sectors", value: "hospitality-leisure" });
    expect(refused.status).toBe(409);
    expect(refused.body.error).toContain("2 items still carry it");

    await send("POST", "/api/facets", "admin", { facet: "regions", value: "Middle East" });
    expect((await send("GET", "/api/facets", "rep")).body.added).toEqual({ sectors: ["hospitality-leisure"], serviceLines: [], regions: ["middle-east"] });
    expect((await send("DELETE", "/api/facets", "admin", { facet: "regions", value: "middle-east" })).body).toEqual({ removed: true, usedBy: 0 });
    expect((await send("POST", "/api/facets", "rep", { facet: "regions", value: "latam" })).status).toBe(403);
  });

  it("keeps accented letters as their base letter and removes a value by what was typed", async () => {
    expect((await send("POST", "/api/facets", "admin", { facet: "regions", value: "Île-de-France" })).body).toEqual({
      facet: "regions",
      value: "ile-de-france",
      added: true,
    });
    expect((await send("DELETE", "/api/facets", "admin", { facet: "regions", value: "Île-de-France" })).body).toEqual({ removed: true, usedBy: 0 });
    expect((await send("GET", "/api/facets", "rep")).body.added.regions).not.toContain("ile-de-france");
  });
});

describe("the catalogue list", () => {
  it("honours take and the status filter and reports the total", async () => {
    for (const title of ["List one", "List two", "List three"]) await send("POST", "/api/items", "admin", { title, kind: "deck" });
    const all = await send("GET", "/api/items?take=2", "admin");
    expect(all.body.items).toHaveLength(2);
    expect(all.body.total).toBeGreaterThanOrEqual(5);
    expect(all.body.items[0]).toMatchObject({ status: "draft", versionNo: 1, hasMedia: false, coverUrl: null, presentationArtifactId: null });
    expect((await send("GET", "/api/items?status=archived", "admin")).body).toEqual({ total: 0, items: [] });
    expect((await send("GET", "/api/items?q=List%20t", "admin")).body.total).toBe(2);
  });

  it("leaves removed items out of the ordinary list and gives them when asked by status", async () => {
    const { body: created } = await send("POST", "/api/items", "admin", { title: "Soon removed", kind: "deck" });
    expect((await send("DELETE", `/api/items/${created.id}`, "admin")).body).toEqual({ archived: true });
    const titles = async (query: string) =>
      ((await send("GET", `/api/items?${query}`, "admin")).body.items as { title: string }[]).map((item) => item.title);
    expect(await titles("q=Soon")).toEqual([]);
    expect(await titles("status=archived")).toEqual(["Soon removed"]);
  });
});
