import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createServer, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, isAbsolute, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { BrowserContext } from "playwright-core";
import { build } from "vite";
import { buildDefines } from "../../build-settings.ts";
import { launchChromium } from "./chromium.ts";

// A test page built from the app's real modules the way the app itself is built (workers, fonts
// and style sheets included), then served from one folder with the suite's own fixture files.

const appRoot = fileURLToPath(new URL("../..", import.meta.url));

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".png": "image/png",
  ".webm": "video/webm",
  ".pdf": "application/pdf",
};

export interface PageBundle {
  /** Where the folder is served; the page itself is at `/` and `/index.html`. */
  readonly origin: string;
  /** The served folder: a fixture written here is at `${origin}/<name>`. */
  readonly folder: string;
  /** A Chromium of its own on a throwaway profile, closed by `closeBrowsers` or `close`. */
  launch(viewport?: { width: number; height: number }): Promise<BrowserContext>;
  closeBrowsers(): Promise<void>;
  /** Closes the browsers, the server and removes every folder the bundle made. */
  close(): Promise<void>;
}

interface ManifestChunk {
  file: string;
  isEntry?: boolean;
  css?: string[];
}

/** Builds `pageModule` (a file beside this one, which renders into `#root`) and serves it. */
export async function buildPageBundle(pageModule: string, title: string): Promise<PageBundle> {
  const folder = await mkdtemp(join(tmpdir(), "page-bundle-"));
  const profiles = await mkdtemp(join(tmpdir(), "page-chromium-"));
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
        rollupOptions: { input: fileURLToPath(new URL(pageModule, import.meta.url)) },
      },
    });
    await writeFile(join(folder, "index.html"), pageHtml(title, await readManifest(folder)));
  } catch (error) {
    await Promise.all([folder, profiles].map((dir) => rm(dir, { recursive: true, force: true })));
    throw error;
  }

  const server = await serveFolder(folder);
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  const browsers: BrowserContext[] = [];
  const closeBrowsers = async () => {
    for (const browser of browsers.splice(0)) await browser.close();
  };
  return {
    origin,
    folder,
    async launch(viewport) {
      const browser = await launchChromium(await mkdtemp(join(profiles, "profile-")), viewport ? { viewport } : {});
      browsers.push(browser);
      return browser;
    },
    closeBrowsers,
    async close() {
      await closeBrowsers();
      server.closeAllConnections();
      await new Promise((done) => server.close(done));
      await Promise.all([folder, profiles].map((dir) => rm(dir, { recursive: true, force: true })));
    },
  };
}

async function readManifest(folder: string): Promise<ManifestChunk[]> {
  const manifest = JSON.parse(await readFile(join(folder, ".vite", "manifest.json"), "utf8")) as Record<string, ManifestChunk>;
  return Object.values(manifest);
}

/** Every style sheet up front, so a chunk loaded later never lays the page out twice. */
function pageHtml(title: string, chunks: readonly ManifestChunk[]): string {
  const entry = chunks.find((chunk) => chunk.isEntry);
  if (!entry) throw new Error("The page's build has no entry chunk in its manifest.");
  const styles = [...new Set(chunks.flatMap((chunk) => chunk.css ?? []))].map((file) => `<link rel="stylesheet" href="/${file}">`);
  return `<!doctype html><html lang="en"><meta charset="utf-8"><title>${title}</title>${styles.join("")}
<div id="root"></div><script type="module" src="/${entry.file}"></script></html>`;
}

/** Files under `root`, with single byte ranges answered 206 the way a media element asks. */
export function serveFolder(root: string): Promise<Server> {
  const server = createServer((req, res) => {
    const file = fileFor(root, req.url ?? "/");
    if (!file) {
      res.writeHead(404).end();
      return;
    }
    readFile(file).then(
      (body) => answer(res, body, CONTENT_TYPES[extname(file)] ?? "application/octet-stream", req.headers.range),
      () => res.writeHead(404).end(),
    );
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

/** The file a request names, or null for one that would leave the folder. */
function fileFor(root: string, url: string): string | null {
  let path: string;
  try {
    path = decodeURIComponent(new URL(url, "http://page.invalid").pathname);
  } catch {
    return null;
  }
  const file = resolve(root, `.${path === "/" ? "/index.html" : path}`);
  const inside = relative(root, file);
  return inside && !inside.startsWith("..") && !isAbsolute(inside) ? file : null;
}

function answer(res: ServerResponse, body: Buffer, contentType: string, range: string | undefined): void {
  const headers = { "Content-Type": contentType, "Accept-Ranges": "bytes" };
  const asked = /^bytes=(\d+)-(\d*)$/.exec(range ?? "");
  if (!asked) {
    res.writeHead(200, headers).end(body);
    return;
  }
  const start = Number(asked[1]);
  const end = asked[2] ? Math.min(Number(asked[2]), body.length - 1) : body.length - 1;
  if (start > end) {
    res.writeHead(416, { "Content-Range": `bytes */${body.length}` }).end();
    return;
  }
  res.writeHead(206, { ...headers, "Content-Range": `bytes ${start}-${end}/${body.length}` }).end(body.subarray(start, end + 1));
}
