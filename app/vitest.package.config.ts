import { defineConfig } from "vitest/config";

// Tests that install the Debian package `make package` built into this machine, run the
// installed program under Xvfb and remove it again. They run one at a time.
export default defineConfig({
  test: {
    include: ["test/package/**/*.test.ts"],
    testTimeout: 300_000,
    hookTimeout: 300_000,
    fileParallelism: false,
  },
});
