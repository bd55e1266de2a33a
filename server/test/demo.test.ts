import type { CatalogManifest } from "@orvane/shared";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { seedDemoAccounts, seedDemoCatalogue } from "../src/demo/workspace.ts";
import { hasTool } from "../src/services/tools.ts";
import { startTestServer, type TestServer } from "../src/testing.ts";
import { call, signIn } from "./support.ts";

let server: TestServer;

describe.runIf(hasTool("ffmpeg"))("the demo workspace", () => {
  beforeAll(async () => {
    server = await startTestServer({ demoCatalogue: true, accounts: { rep: { role: "rep", name: "Demo Rep" } } });
  }, 240_000);
  afterAll(() => server?.close());

  it("publishes videos, images and linked decks, with a superseded version, an archived and a destroyed item", async () => {
    const rep = await signIn(server, server.accounts.rep!);
    const manifest = (await call(server, "GET", "/api/sync/manifest", { token: rep.accessToken })).body as CatalogManifest;
    expect(new Set(manifest.items.map((item) => item.kind))).toEqual(new Set(["video", "image", "deck"]));
    expect(manifest.items.find((item) => item.title === "Kestrel Bay Towers walkthrough")).toMatchObject({ versionNo: 2, changelog: "Re-cut with the night sequence" });
    expect(manifest.items.find((item) => item.title === "Capabilities deck")?.artifacts[0]?.pageCount).toBe(6);
    expect(manifest.items.some((item) => item.title === "Retired showroom tour")).toBe(false);
    expect(manifest.removed.map((removal) => removal.title)).toEqual(["Cancelled pitch film"]);

    const teaser = await fetch(`${server.baseUrl}/public/fan-zone-teaser.mp4`);
    expect(teaser.headers.get("content-type")).toBe("video/mp4");
  });

  it("seeds once: a second run leaves the catalogue and existing passwords alone", async () => {
    const before = (await signIn(server, server.accounts.rep!)).accessToken;
    const hash = ((await call(server, "GET", "/api/sync/manifest", { token: before })).body as CatalogManifest).contentHash;
    expect(await seedDemoCatalogue(server.ctx, server.baseUrl)).toBe("already-present");

    const created = await seedDemoAccounts(server.ctx, {}, false);
    expect(created.every((account) => account.password !== null)).toBe(true);
    const again = await seedDemoAccounts(server.ctx, { ORVANE_DEMO_REP_PASSWORD: "Chosen-By-Env-123" }, false);
    expect(again.map((account) => account.password)).toEqual([null, null, null, null]);
    const reset = await seedDemoAccounts(server.ctx, { ORVANE_DEMO_REP_PASSWORD: "Chosen-By-Env-123" }, true);
    expect(reset.find((account) => account.role === "rep")?.password).toBe("Chosen-By-Env-123");
    await signIn(server, { email: "rep@example.com", password: "Chosen-By-Env-123" });

    const after = (await signIn(server, server.accounts.rep!)).accessToken;
    expect(((await call(server, "GET", "/api/sync/manifest", { token: after })).body as CatalogManifest).contentHash).toBe(hash);
  });
});
