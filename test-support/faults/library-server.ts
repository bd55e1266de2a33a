import { spawn, type ChildProcess } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { CatalogManifest } from "@orvane/shared";
import { createServerContext } from "../../server/src/app.ts";
import { seedDemoCatalogue } from "../../server/src/demo/workspace.ts";
import { ingestFile } from "../../server/src/demo/ingest.ts";
import { createAccount } from "../../server/src/services/accounts.ts";
import { createItem, updateItem } from "../../server/src/services/catalog.ts";
import { stopProcess, waitFor } from "../desktop-session.ts";
import { freePort } from "../shell-driver.ts";

const root = fileURLToPath(new URL("../..", import.meta.url));

export const REP = { email: "rep@example.test", password: "Fault-campaign-rep-7!", name: "Riley Rep" };

/** Mixed sizes, from a page of text to a few megabytes, cycled over the generated files. */
const SIZES = [3_000, 48_000, 200_000, 700_000, 1_800_000, 3_600_000];

export interface LibraryContents {
  /** Files made up of random bytes, published as decks; sizes cycle through a mixed list. */
  readonly generated: number;
  /** The demo workspace's items as well (made with ffmpeg; takes seconds). */
  readonly demo?: boolean;
  /** Overrides the size list, e.g. to keep a thousand-item library small. */
  readonly sizes?: readonly number[];
  /**
   * What the generated files are published as. Decks by default; pictures where the app must not
   * spend its time trying to draw a cover from every file (their thumbnails fail to derive, so a
   * picture has no cover at all).
   */
  readonly kind?: "deck" | "image";
  /** JPEG photographs to publish as pictures, each with its width and height. */
  readonly photographs?: readonly { file: string; width: number; height: number }[];
}

/**
 * The reference server as its own process over a data folder seeded beforehand, so it can be
 * killed with SIGKILL and started again on the same port and data, as an operator would.
 */
export interface LibraryServer {
  readonly port: number;
  readonly baseUrl: string;
  start(): Promise<void>;
  kill(): Promise<void>;
  manifest(): Promise<CatalogManifest>;
  /** A GET of the rep's API, signed in as the rep. */
  api<T>(path: string): Promise<T>;
  close(): Promise<void>;
}

async function seed(dataDir: string, publicOrigin: string, contents: LibraryContents): Promise<void> {
  const ctx = await createServerContext({ dataDir });
  try {
    await createAccount(ctx, { ...REP, role: "rep", mustChangePassword: false });
    if (contents.demo) await seedDemoCatalogue(ctx, publicOrigin);
    const folder = mkdtempSync(join(tmpdir(), "orvane-fault-files-"));
    try {
      const sizes = contents.sizes ?? SIZES;
      const deck = (contents.kind ?? "deck") === "deck";
      for (let index = 0; index < contents.generated; index += 1) {
        const file = join(folder, `generated-${index}.${deck ? "pdf" : "png"}`);
        writeFileSync(file, Buffer.concat([Buffer.from(deck ? "%PDF-1.4\n" : "\x89PNG\r\n"), randomBytes(sizes[index % sizes.length]!)]));
        const title = `Generated file ${String(index + 1).padStart(4, "0")}`;
        const { id, versionId } = await createItem(ctx, { title, kind: deck ? "deck" : "image", summary: null, clientName: null });
        await ingestFile(ctx, id, versionId, deck
          ? { file, mime: "application/pdf", measured: { pageCount: 1 } }
          : { file, mime: "image/png", measured: { width: 1280, height: 720 } });
        await updateItem(ctx, id, { status: "published" });
      }
      for (const [index, photograph] of (contents.photographs ?? []).entries()) {
        const title = `Photograph ${String(index + 1).padStart(2, "0")}`;
        const { id, versionId } = await createItem(ctx, { title, kind: "image", summary: null, clientName: null });
        const { width, height } = photograph;
        await ingestFile(ctx, id, versionId, { file: photograph.file, mime: "image/jpeg", measured: { width, height } });
        await updateItem(ctx, id, { status: "published" });
      }
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
    await ctx.derivations.idle();
  } finally {
    await ctx.db.close();
  }
}

export async function startLibraryServer(contents: LibraryContents, publicOrigin: string): Promise<LibraryServer> {
  const dataDir = mkdtempSync(join(tmpdir(), "orvane-fault-server-"));
  const port = await freePort();
  const baseUrl = `http://127.0.0.1:${port}`;
  let child: ChildProcess | null = null;
  let token: string | null = null;

  const start = async () => {
    child = spawn(process.execPath, ["--import", "tsx", join(root, "server/src/server.ts")], {
      cwd: root,
      env: { ...process.env, ORVANE_SERVER_PORT: String(port), ORVANE_SERVER_DATA_DIR: dataDir },
      stdio: "ignore",
    });
    await waitFor("the library server", async () => {
      try {
        return (await fetch(`${baseUrl}/api/health`)).status < 500 ? true : undefined;
      } catch {
        return undefined;
      }
    }, 60_000);
  };

  const api = async <T>(path: string): Promise<T> => {
    if (!token) {
      const login = await fetch(`${baseUrl}/api/auth/login`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ email: REP.email, password: REP.password, deviceName: "Fault probe", platform: "web" }),
      });
      token = ((await login.json()) as { accessToken: string }).accessToken;
    }
    const response = await fetch(`${baseUrl}${path}`, { headers: { authorization: `Bearer ${token}` } });
    if (!response.ok) throw new Error(`${path} answered ${response.status}`);
    return (await response.json()) as T;
  };

  try {
    await seed(dataDir, publicOrigin, contents);
    await start();
  } catch (error) {
    rmSync(dataDir, { recursive: true, force: true });
    throw error;
  }
  return {
    port,
    baseUrl,
    start,
    kill: async () => {
      const running = child;
      child = null;
      if (!running || running.exitCode !== null) return;
      const gone = new Promise((resolve) => running.once("exit", resolve));
      running.kill("SIGKILL");
      await gone;
    },
    manifest: () => api<CatalogManifest>("/api/sync/manifest"),
    api,
    close: async () => {
      if (child) await stopProcess(child);
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
