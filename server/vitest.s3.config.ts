import { defineConfig } from "vitest/config";

/** The storage-facing files again, with every stored file in an S3-compatible store on 127.0.0.1. */
export default defineConfig({
  test: {
    include: ["test/catalog.test.ts", "test/derivations.test.ts", "test/**/*.s3.test.ts"],
    globalSetup: ["test/s3-store.setup.ts"],
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
