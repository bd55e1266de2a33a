import { defineConfig } from "vitest/config";

// Each file starts its own desktop and the real shell; they run one at a time.
export default defineConfig({
  test: {
    include: ["*.test.ts"],
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
