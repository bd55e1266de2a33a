import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["test/**/*.test.ts"],
    // Only meaningful against an S3-compatible store; vitest.postgres.config.ts runs them.
    exclude: ["test/**/*.s3.test.ts"],
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
