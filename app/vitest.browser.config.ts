import { defineConfig } from "vitest/config";
import { buildDefines } from "./build-settings.ts";

// Tests that drive Debian's Chromium through playwright-core against pages we serve ourselves.
export default defineConfig({
  define: buildDefines,
  test: {
    include: ["test/browser/**/*.test.ts"],
    globalSetup: ["test/browser/page-builds.global.ts"],
    passWithNoTests: true,
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
