import { mkdtemp, rm } from "node:fs/promises";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { createServer as createViteServer } from "vite";
import { buildDefines } from "../../build-settings.ts";

const appRoot = fileURLToPath(new URL("../..", import.meta.url));

export interface PageServer {
  /** The page's origin, which the library server must allow. */
  origin: string;
  close(): Promise<void>;
}

/**
 * Vite's development server over the app's sources on an ephemeral port, with one test page of
 * the caller's at `path`, so a test drives the real modules in a real page.
 */
export async function servePage(path: string, html: string): Promise<PageServer> {
  const cacheDir = await mkdtemp(join(tmpdir(), "page-vite-"));
  const vite = await createViteServer({
    configFile: false,
    root: appRoot,
    logLevel: "silent",
    cacheDir,
    define: buildDefines,
    server: { host: "127.0.0.1", port: 0, hmr: false },
    optimizeDeps: { noDiscovery: true, include: [] },
    plugins: [
      {
        name: "test-page",
        configureServer(server) {
          // Through Vite's own page transform, which brings the build settings the modules read.
          server.middlewares.use(path, (req, res, next) => {
            server
              .transformIndexHtml(req.originalUrl ?? path, html)
              .then((page) => {
                res.setHeader("Content-Type", "text/html");
                res.end(page);
              })
              .catch(next);
          });
        },
      },
    ],
  });
  await vite.listen();
  return {
    origin: `http://127.0.0.1:${(vite.httpServer?.address() as AddressInfo).port}`,
    async close() {
      await vite.close();
      await rm(cacheDir, { recursive: true, force: true });
    },
  };
}
