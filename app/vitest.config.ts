import { defineConfig } from "vitest/config";
import { buildDefines } from "./build-settings.ts";

// Unit and component tests. Component tests opt into a DOM with `// @vitest-environment jsdom`.
export default defineConfig({
  define: buildDefines,
  test: {
    include: ["src/**/*.test.{ts,tsx}"],
    passWithNoTests: true,
  },
});
