import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { defineConfig, type Plugin } from "vite";
import { buildDefines } from "./build-settings.ts";

const MANROPE_WEIGHTS = [400, 500, 600, 700, 800] as const;

// The regular weight keeps the well-known name; the heavier cuts sit beside it.
function fontName(weight: number): string {
  return weight === 400 ? "manrope-latin.woff2" : `manrope-latin-${weight}.woff2`;
}

const FACES_FILE = "fonts/manrope.css";

function manropeSource(weight: number): Buffer {
  const require = createRequire(import.meta.url);
  const packageDir = dirname(require.resolve("@fontsource/manrope/package.json"));
  return readFileSync(join(packageDir, "files", `manrope-latin-${weight}-normal.woff2`));
}

function fontFaces(): string {
  return MANROPE_WEIGHTS.map(
    (weight) =>
      `@font-face{font-family:"Manrope";font-style:normal;font-display:swap;font-weight:${weight};` +
      `src:url("${fontName(weight)}") format("woff2")}\n`,
  ).join("");
}

// The face comes from the npm package at build time, so no font file is kept in the repository.
// The faces are declared in a stylesheet of their own (an inline style would need the shell's
// content security policy to allow inline styles) linked with a path relative to the page, which
// resolves the same under the shell's UI scheme and under a plain web server.
function manropeFonts(): Plugin {
  return {
    name: "orvane-manrope-fonts",
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        if (request.url === `/${FACES_FILE}`) {
          response.setHeader("Content-Type", "text/css");
          response.end(fontFaces());
          return;
        }
        const weight = MANROPE_WEIGHTS.find((w) => request.url === `/fonts/${fontName(w)}`);
        if (weight === undefined) return next();
        response.setHeader("Content-Type", "font/woff2");
        response.end(manropeSource(weight));
      });
    },
    generateBundle() {
      this.emitFile({ type: "asset", fileName: FACES_FILE, source: fontFaces() });
      for (const weight of MANROPE_WEIGHTS) {
        this.emitFile({ type: "asset", fileName: `fonts/${fontName(weight)}`, source: manropeSource(weight) });
      }
    },
    transformIndexHtml: {
      order: "post",
      handler: () => [{ tag: "link", attrs: { rel: "stylesheet", href: FACES_FILE }, injectTo: "head" }],
    },
  };
}

// Relative asset paths: the same bundle is loaded from the shell's UI scheme and from a plain
// web server, and neither places it at a fixed origin.
export default defineConfig({
  base: "./",
  define: buildDefines,
  plugins: [manropeFonts()],
  server: { port: 5273, strictPort: true },
});
