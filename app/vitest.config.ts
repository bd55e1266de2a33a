import { defineConfig } from "vitest/config";
import { buildDefines } from "./build-settings.ts";

// Unit and component tests. Component tests opt into a DOM with `// @vitest-environment jsdom`.
export default defineConfig({
  define: buildDefines,
  test: {
    include: ["src/**/*.test.{ts,tsx}"],
    passWithNoTests: true,
    // Suites that start a real library server set it up and tear it down in hooks; on a busy
    // two-core machine that can outlast the default ten seconds.
    hookTimeout: 30_000,
  },
});
