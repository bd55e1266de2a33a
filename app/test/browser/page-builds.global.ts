import { mkdtemp, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import type { TestProject } from "vitest/node";
import { buildDefines } from "../../build-settings.ts";

// Every test page of this folder (a `*-page.tsx` that renders into `#root`) built once per run,
// the way the app itself is built (workers, fonts and style sheets included). Building a page per
// suite cost more than most suites' tests.

declare module "vitest" {
  export interface ProvidedContext {
    /** The folder holding the run's page build, with Vite's manifest under `.vite/`. */
    pageBuilds: string;
  }
}

const appRoot = fileURLToPath(new URL("../..", import.meta.url));
const pagesFolder = fileURLToPath(new URL(".", import.meta.url));

export default async function buildTestPages(project: TestProject): Promise<() => Promise<void>> {
  const folder = await mkdtemp(join(tmpdir(), "page-builds-"));
  const pages = (await readdir(pagesFolder)).filter((name) => name.endsWith("-page.tsx"));
  try {
    await build({
      root: appRoot,
      configFile: false,
      logLevel: "silent",
      define: buildDefines,
      build: {
        outDir: folder,
        emptyOutDir: true,
        manifest: true,
        rollupOptions: { input: pages.map((name) => join(pagesFolder, name)) },
      },
    });
  } catch (error) {
    await rm(folder, { recursive: true, force: true });
    throw error;
  }
  project.provide("pageBuilds", folder);
  return () => rm(folder, { recursive: true, force: true });
}
