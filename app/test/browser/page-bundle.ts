import { cp, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createServer, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, isAbsolute, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { Browser, BrowserContext } from "playwright-core";
import { inject } from "vitest";
import { startChromium } from "./chromium.ts";

// A test page from the run's page build (page-builds.global.ts), served from a folder of the
// suite's own beside the suite's fixture files, and one Chromium for the suite.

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
  /**
   * A fresh browser context (nothing stored, nothing cached) in the suite's one Chromium, closed
   * by `closeBrowsers` or `close`.
   */
  launch(viewport?: { width: number; height: number }): Promise<BrowserContext>;
  closeBrowsers(): Promise<void>;
  /** Closes the contexts, the Chromium and the server, and removes the suite's folder. */
  close(): Promise<void>;
}

interface ManifestChunk {
  file: string;
  isEntry?: boolean;
  css?: string[];
  imports?: string[];
  dynamicImports?: string[];
}

/** Serves `pageModule` (a `*-page.tsx` beside this file, which renders into `#root`). */
export async function buildPageBundle(pageModule: string, title: string): Promise<PageBundle> {
  const built = inject("pageBuilds");
  const page = relative(appRoot, fileURLToPath(new URL(pageModule, import.meta.url)));
  const manifest = await readManifest(built);
  if (!manifest[page]?.isEntry) {
    throw new Error(`${page} is not among the pages built for this run; a test page is a file named *-page.tsx beside page-bundle.ts.`);
  }
  const folder = await mkdtemp(join(tmpdir(), "page-bundle-"));
  try {
    await cp(built, folder, { recursive: true });
    await writeFile(join(folder, "index.html"), pageHtml(title, page, manifest));
  } catch (error) {
    await rm(folder, { recursive: true, force: true });
    throw error;
  }

  const server = await serveFolder(folder);
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  let chromium: Promise<Browser> | null = null;
  const contexts: BrowserContext[] = [];
  const closeBrowsers = async () => {
    for (const context of contexts.splice(0)) await context.close();
  };
  return {
    origin,
    folder,
    async launch(viewport) {
      chromium ??= startChromium();
      const context = await (await chromium).newContext(viewport ? { viewport } : {});
      contexts.push(context);
      return context;
    },
    closeBrowsers,
    async close() {
      await closeBrowsers();
      if (chromium) await (await chromium).close();
      server.closeAllConnections();
      await new Promise((done) => server.close(done));
      await rm(folder, { recursive: true, force: true });
    },
  };
}

async function readManifest(folder: string): Promise<Record<string, ManifestChunk>> {
  return JSON.parse(await readFile(join(folder, ".vite", "manifest.json"), "utf8")) as Record<string, ManifestChunk>;
}

/**
 * Every style sheet the page can reach up front, so a chunk loaded later never lays the page out
 * twice; the other pages' sheets stay out.
 */
function pageHtml(title: string, page: string, manifest: Record<string, ManifestChunk>): string {
  const styles = new Set<string>();
  const seen = new Set<string>();
  const visit = (key: string): void => {
    const chunk = manifest[key];
    if (!chunk || seen.has(key)) return;
    seen.add(key);
    for (const sheet of chunk.css ?? []) styles.add(sheet);
    for (const next of [...(chunk.imports ?? []), ...(chunk.dynamicImports ?? [])]) visit(next);
  };
  visit(page);
  const links = [...styles].map((file) => `<link rel="stylesheet" href="/${file}">`);
  return `<!doctype html><html lang="en"><meta charset="utf-8"><title>${title}</title>${links.join("")}
<div id="root"></div><script type="module" src="/${manifest[page]!.file}"></script></html>`;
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
