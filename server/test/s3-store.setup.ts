import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import S3rver from "s3rver";
import { TEST_S3_ENDPOINT_VARIABLE } from "../src/testing.ts";

/**
 * One S3-compatible server on 127.0.0.1 for the whole run, in a folder of its own; each test
 * server makes a bucket of its own on it. The server under test reaches it with the standard
 * AWS variables, as it would reach a production store.
 */
export default async function startS3Store(): Promise<() => Promise<void>> {
  const directory = mkdtempSync(join(tmpdir(), "orvane-s3-"));
  const store = new S3rver({ address: "127.0.0.1", port: 0, directory, silent: true });
  const { port } = await store.run();
  process.env[TEST_S3_ENDPOINT_VARIABLE] = `http://127.0.0.1:${port}`;
  // The store's own fixed test credentials.
  process.env.AWS_ACCESS_KEY_ID = "S3RVER";
  process.env.AWS_SECRET_ACCESS_KEY = "S3RVER";
  // The SDK's notice about future Node versions would otherwise repeat once per test worker.
  process.env.AWS_SDK_JS_NODE_VERSION_SUPPORT_WARNING_DISABLED = "true";
  return async () => {
    await store.close();
    rmSync(directory, { recursive: true, force: true });
  };
}
