import { defineConfig } from "vitest/config";
import { buildDefines } from "./build-settings.ts";

// Tests that drive the real shell under Xvfb through WebKitWebDriver.
export default defineConfig({
  define: buildDefines,
  test: {
    include: ["test/desktop/**/*.test.ts"],
    passWithNoTests: true,
    testTimeout: 180_000,
    hookTimeout: 180_000,
    fileParallelism: false,
  },
});
