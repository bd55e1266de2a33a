import { randomBytes } from "node:crypto";
import { existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { CreateBucketCommand, S3Client } from "@aws-sdk/client-s3";
import S3rver from "s3rver";
import { buildApp } from "../src/app.ts";
import { uploadPath } from "../src/routes/storage.ts";
import { ingestFile } from "../src/demo/ingest.ts";
import { createItem, openUpload, purgeItem } from "../src/services/catalog.ts";
import { startTestServer, TEST_S3_ENDPOINT_VARIABLE } from "../src/testing.ts";
import { call, createItemWithFile, sha256, signIn } from "./support.ts";

const scratch = mkdtempSync(join(tmpdir(), "orvane-objects-"));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

describe("stored files in an S3-compatible store", () => {
  it("keep nothing in the data folder, go up in parts when large and are read back by range across the parts", async () => {
    const server = await startTestServer();
    try {
      const admin = await signIn(server, server.accounts.admin!);
      // Larger than one part of a multipart upload (5 MiB), so the file lands in several.
      const large = randomBytes(12 * 1024 * 1024);
      const { artifactId } = await createItemWithFile(server, admin.accessToken, { title: "Elsewhere", kind: "deck" }, {
        name: "elsewhere.pdf",
        mime: "application/pdf",
        bytes: large,
      });
      expect(existsSync(join(server.dataDir, "objects"))).toBe(false);
      expect(readdirSync(join(server.dataDir, "incoming"))).toEqual([]);
      const grant = await call(server, "GET", `/api/artifacts/${artifactId}/download`, { token: admin.accessToken });
      const { url } = grant.body as { url: string };
      expect(sha256(Buffer.from(await (await fetch(url)).arrayBuffer()))).toBe(sha256(large));
      const boundary = 5 * 1024 * 1024;
      const across = await fetch(url, { headers: { range: `bytes=${boundary - 10}-${boundary + 9}` } });
      expect(across.status).toBe(206);
      expect(Buffer.from(await across.arrayBuffer())).toEqual(large.subarray(boundary - 10, boundary + 10));
    } finally {
      await server.close();
    }
  });

  it("answers a sentence while its store is away, counts the files a purge had to leave, and takes the same upload once the store is back", async () => {
    const directory = join(scratch, "away");
    let store = new S3rver({ address: "127.0.0.1", port: 0, directory, silent: true });
    const { port } = await store.run();
    const endpoint = `http://127.0.0.1:${port}`;
    const client = new S3Client({ region: "us-east-1", endpoint, forcePathStyle: true });
    await client.send(new CreateBucketCommand({ Bucket: "away" }));
    client.destroy();
    const { app, ctx } = await buildApp({ dataDir: join(scratch, "away-data"), objectStore: { bucket: "away", endpoint, region: "us-east-1" } });
    try {
      const bytes = Buffer.from("%PDF-1.4 sent while the store was away");
      const { id: itemId, versionId } = await createItem(ctx, { title: "Away", kind: "deck", summary: null, clientName: null });
      const { artifactId } = await openUpload(ctx, { itemId, versionId, role: "source", filename: "away.pdf", mime: "application/pdf", sizeBytes: bytes.length, checksumSha256: sha256(bytes) });
      const url = uploadPath(ctx, artifactId);
      const kept = await createItem(ctx, { title: "Kept", kind: "deck", summary: null, clientName: null });
      const keptFile = join(scratch, "kept.pdf");
      writeFileSync(keptFile, bytes);
      await ingestFile(ctx, kept.id, kept.versionId, { file: keptFile, mime: "application/pdf", measured: {} });
      await store.close();

      expect(await purgeItem(ctx, kept.id)).toMatchObject({ files: 0, filesLeft: 1 });

      const refused = await app.inject({ method: "PUT", url, headers: { "content-type": "application/pdf" }, payload: bytes });
      expect(refused.statusCode).toBe(503);
      expect(refused.json()).toEqual({ error: "The console cannot reach its file store right now. Try again in a moment." });
      expect(readdirSync(join(scratch, "away-data", "incoming"))).toEqual([]);

      store = new S3rver({ address: "127.0.0.1", port, directory, silent: true });
      await store.run();
      const accepted = await app.inject({ method: "PUT", url, headers: { "content-type": "application/pdf" }, payload: bytes });
      expect(accepted.statusCode).toBe(200);
      expect(await ctx.storage.sizeOf(artifactId)).toBe(bytes.length);
    } finally {
      await app.close();
      await store.close();
    }
  });

  it("stops the server at start-up with a sentence when the bucket does not exist", async () => {
    const endpoint = process.env[TEST_S3_ENDPOINT_VARIABLE]!;
    await expect(
      buildApp({ dataDir: join(scratch, "missing-bucket"), objectStore: { bucket: "no-such-bucket", endpoint, region: "us-east-1" } }),
    ).rejects.toThrow(`the object store s3://no-such-bucket at ${endpoint} cannot be used: there is no such bucket`);
  });
});
