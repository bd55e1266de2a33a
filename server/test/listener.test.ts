import { chmodSync, mkdirSync, mkdtempSync, rmSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { makeVideo } from "../src/demo/media.ts";
import { hasTool } from "../src/services/tools.ts";
import { startTestServer, type TestServer } from "../src/testing.ts";
import { createServerContext } from "../src/app.ts";
import { call, createItemWithFile, signIn } from "./support.ts";
import { readFile } from "node:fs/promises";

let server: TestServer;

beforeAll(async () => {
  server = await startTestServer({ allowedOrigins: ["app://ui", "http://127.0.0.1:5999"] });
});
afterAll(() => server.close());

describe("CORS", () => {
  it.each([
    ["the desktop UI", "app://ui", true],
    ["a test's own origin", "http://127.0.0.1:5999", true],
    ["the default development origin, not configured here", "http://localhost:5273", false],
    ["any other page", "https://evil.example", false],
  ])("%s (%s) allowed: %s", async (_case, origin, allowed) => {
    const preflight = await fetch(`${server.baseUrl}/api/auth/login`, {
      method: "OPTIONS",
      headers: { origin, "access-control-request-method": "POST", "access-control-request-headers": "content-type" },
    });
    expect(preflight.status).toBe(allowed ? 204 : 403);
    expect(preflight.headers.get("access-control-allow-origin")).toBe(allowed ? origin : null);
    if (allowed) expect(preflight.headers.get("access-control-allow-headers")).toContain("authorization");

    const answer = await fetch(`${server.baseUrl}/api/facets`, { headers: { origin } });
    expect(answer.status).toBe(401);
    expect(answer.headers.get("access-control-allow-origin")).toBe(allowed ? origin : null);
  });
});

describe("the data folder", () => {
  it("is the server's alone, and so are its keys, even when they were made readable to all", async () => {
    const dataDir = mkdtempSync(join(tmpdir(), "orvane-modes-"));
    try {
      chmodSync(dataDir, 0o755);
      writeFileSync(join(dataDir, "secrets.json"), JSON.stringify({ tokenKey: "k".repeat(43), urlKey: "u".repeat(43) }), { mode: 0o644 });
      const ctx = await createServerContext({ dataDir });
      await ctx.db.close();
      expect(statSync(dataDir).mode & 0o777).toBe(0o700);
      expect(statSync(join(dataDir, "secrets.json")).mode & 0o777).toBe(0o600);
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});

describe("the self-update site", () => {
  it("serves the build manifest and installers from its folder and nothing outside it", async () => {
    const manifest = { version: "1.4.0", url: "orvane-presenter_1.4.0_amd64.deb" };
    writeFileSync(join(server.dataDir, "downloads", "latest-linux.json"), JSON.stringify(manifest));
    const response = await fetch(`${server.baseUrl}/downloads/latest-linux.json`);
    expect(response.status).toBe(200);
    expect(await response.json()).toEqual(manifest);
    mkdirSync(join(server.dataDir, "downloads", "apt", "dists", "stable"), { recursive: true });
    writeFileSync(join(server.dataDir, "downloads", "apt", "dists", "stable", "InRelease"), "signed");
    expect(await (await fetch(`${server.baseUrl}/downloads/apt/dists/stable/InRelease`)).text()).toBe("signed");
    symlinkSync(join(server.dataDir, "secrets.json"), join(server.dataDir, "downloads", "keys.json"));
    symlinkSync(server.dataDir, join(server.dataDir, "downloads", "linked"));
    for (const path of [
      "/downloads/..%2Flibrary.db",
      "/downloads/../secrets.json",
      "/downloads/missing.deb",
      "/downloads/.hidden",
      "/downloads/keys.json",
      "/downloads/linked/secrets.json",
      "/downloads/apt/dists",
      "/downloads/apt//dists/stable/InRelease",
    ]) {
      expect((await fetch(`${server.baseUrl}${path}`)).status, path).toBe(404);
    }
  });
});

describe.runIf(hasTool("ffmpeg") && hasTool("ffprobe") && hasTool("bwrap"))("derived files", () => {
  it("makes a poster, a thumbnail and an H.264 proxy for an HEVC master, and presents the proxy", async () => {
    const admin = await signIn(server, server.accounts.admin!);
    const master = await makeVideo(server.dataDir, "master.mp4", "Proxy check", 2, "0x334455", "hevc");
    const { itemId } = await createItemWithFile(server, admin.accessToken, { title: "HEVC master", kind: "image" }, {
      name: "master.mp4",
      mime: "video/mp4",
      bytes: await readFile(master),
    });
    const board = await call(server, "GET", "/api/publish-board", { token: admin.accessToken });
    expect((board.body as { derivationsInFlight: { itemId: string }[] }).derivationsInFlight.map((entry) => entry.itemId)).toContain(itemId);
    await server.ctx.derivations.idle();

    await call(server, "PATCH", `/api/items/${itemId}`, { token: admin.accessToken, body: { status: "published" } });
    const detail = await call(server, "GET", `/api/items/${itemId}`, { token: admin.accessToken });
    const item = detail.body as { kind: string; coverUrl: string; currentVersion: { artifacts: { id: string; role: string; durationMs: number | null }[] } };
    expect(item.kind).toBe("video");
    expect(item.currentVersion.artifacts.map((artifact) => artifact.role).sort()).toEqual(["poster", "proxy", "source", "thumbnail"]);
    expect(item.currentVersion.artifacts.find((artifact) => artifact.role === "source")?.durationMs).toBeGreaterThan(1500);
    expect((await fetch(item.coverUrl)).headers.get("content-type")).toBe("image/jpeg");

    const rep = await signIn(server, server.accounts.rep!);
    const manifest = await call(server, "GET", "/api/sync/manifest", { token: rep.accessToken });
    const entry = (manifest.body as { items: { itemId: string; presentationArtifactId: string }[] }).items.find((candidate) => candidate.itemId === itemId);
    expect(entry?.presentationArtifactId).toBe(item.currentVersion.artifacts.find((artifact) => artifact.role === "proxy")?.id);
  });
});

describe("signed addresses", () => {
  it("are built on the configured public address, whatever Host the caller sent", async () => {
    const behindProxy = await startTestServer({ publicUrl: "https://library.example" });
    try {
      const admin = await signIn(behindProxy, behindProxy.accounts.admin!);
      const created = await call(behindProxy, "POST", "/api/items", { token: admin.accessToken, body: { title: "Anywhere", kind: "deck" } });
      const itemId = (created.body as { id: string }).id;
      const detail = await call(behindProxy, "GET", `/api/items/${itemId}`, { token: admin.accessToken });
      const ticket = await call(behindProxy, "POST", "/api/artifacts/upload", {
        token: admin.accessToken,
        headers: { host: "evil.example" },
        body: {
          itemId,
          versionId: (detail.body as { currentVersion: { id: string } }).currentVersion.id,
          role: "source",
          filename: "a.pdf",
          mime: "application/pdf",
          sizeBytes: 1,
          checksumSha256: "c".repeat(64),
        },
      });
      expect((ticket.body as { uploadUrl: string }).uploadUrl).toMatch(/^https:\/\/library\.example\/uploads\//);
    } finally {
      await behindProxy.close();
    }
  });
});
