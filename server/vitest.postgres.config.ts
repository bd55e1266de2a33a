import { defineConfig } from "vitest/config";

/** The whole server suite again, on PostgreSQL 15 and an S3-compatible store, each started on 127.0.0.1 for the run. */
export default defineConfig({
  test: {
    include: ["test/**/*.test.ts"],
    globalSetup: ["test/postgres-s3.setup.ts"],
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
