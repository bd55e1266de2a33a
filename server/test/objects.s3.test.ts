import { existsSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { buildApp } from "../src/app.ts";
import { writePdf } from "../src/demo/pdf.ts";
import { startTestServer, TEST_S3_ENDPOINT_VARIABLE } from "../src/testing.ts";
import { call, createItemWithFile, sha256, signIn } from "./support.ts";

const scratch = mkdtempSync(join(tmpdir(), "orvane-objects-"));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

describe("stored files in an S3-compatible store", () => {
  it("keep nothing in the data folder once an upload is accepted, and are served from the store", async () => {
    const server = await startTestServer();
    try {
      const admin = await signIn(server, server.accounts.admin!);
      const deck = writePdf([{ title: "Stored elsewhere", lines: [] }]);
      const { artifactId } = await createItemWithFile(server, admin.accessToken, { title: "Elsewhere", kind: "deck" }, {
        name: "elsewhere.pdf",
        mime: "application/pdf",
        bytes: deck,
      });
      expect(existsSync(join(server.dataDir, "objects"))).toBe(false);
      expect(readdirSync(join(server.dataDir, "incoming"))).toEqual([]);
      const grant = await call(server, "GET", `/api/artifacts/${artifactId}/download`, { token: admin.accessToken });
      const served = await fetch((grant.body as { url: string }).url);
      expect(sha256(Buffer.from(await served.arrayBuffer()))).toBe(sha256(deck));
    } finally {
      await server.close();
    }
  });

  it("stops the server at start-up with a sentence when the bucket does not exist", async () => {
    const endpoint = process.env[TEST_S3_ENDPOINT_VARIABLE]!;
    await expect(
      buildApp({ dataDir: join(scratch, "missing-bucket"), objectStore: { bucket: "no-such-bucket", endpoint, region: "us-east-1" } }),
    ).rejects.toThrow(`the object store s3://no-such-bucket at ${endpoint} cannot be used: there is no such bucket`);
  });
});
