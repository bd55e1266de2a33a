import { spawn, type ChildProcess } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { Readable } from "node:stream";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { CLIENT_TYPES, REGIONS, SECTORS, SERVICE_LINES, zItemTags, type CatalogManifest, type ItemTags } from "@orvane/shared";
import { createServerContext } from "../../server/src/app.ts";
import type { ServerContext } from "../../server/src/context.ts";
import { seedDemoCatalogue } from "../../server/src/demo/workspace.ts";
import { ingestFile } from "../../server/src/demo/ingest.ts";
import { createAccount } from "../../server/src/services/accounts.ts";
import { createItem, openUpload, updateItem } from "../../server/src/services/catalog.ts";
import { stopProcess, waitFor } from "../desktop-session.ts";
import { freePort } from "../shell-driver.ts";

const root = fileURLToPath(new URL("../..", import.meta.url));

export const REP = { email: "rep@example.test", password: "Fault-campaign-rep-7!", name: "Riley Rep" };
export const ADMINISTRATOR = { email: "admin@example.test", password: "Bench-studio-admin-9!", name: "Avery Admin" };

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
  /** A summary, a client and facet tags for each generated item, 1.5 to 4 KB of it as a large company's catalogue carries. */
  readonly metadata?: boolean;
  /** An administrator's account beside the rep's, for work in the studio. */
  readonly administrator?: boolean;
  /** Generated items left as drafts, for a benchmark to publish while the app is open. */
  readonly drafts?: boolean;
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
  /** A GET of the rep's API, or a POST of `body`, signed in as the rep. */
  api<T>(path: string, body?: unknown): Promise<T>;
  /** Studio work on the catalogue the running server serves; it answers the new revision at its next request. */
  change<T>(work: (ctx: ServerContext) => Promise<T>): Promise<T>;
  close(): Promise<void>;
}

const SUMMARY_WORDS = ["immersive", "walkthrough", "of", "the", "tower", "district", "for", "investors", "with", "live", "data", "and", "a", "guided", "route"];

/** Words enough for 1,500 to 2,000 characters, of a length that varies by item. */
function summaryOf(index: number): string {
  const length = 1_500 + ((index * 7919) % 500);
  const words: string[] = [];
  for (let at = 0, word = index; at < length; word += 3) {
    const next = SUMMARY_WORDS[word % SUMMARY_WORDS.length]!;
    words.push(next);
    at += next.length + 1;
  }
  return words.join(" ").slice(0, length);
}

function metadataOf(index: number): { summary: string; clientName: string; tags: ItemTags } {
  const some = <T>(list: readonly T[], count: number) => Array.from({ length: count }, (_, at) => list[(index + at * 5) % list.length]!);
  const tags = zItemTags.parse({
    facets: { sectors: some(SECTORS, 3), serviceLines: some(SERVICE_LINES, 3), regions: some(REGIONS, 2), clientTypes: some(CLIENT_TYPES, 2), years: [2020 + (index % 6)] },
    signals: {},
  });
  return { summary: summaryOf(index), clientName: `Client account ${index % 977}`, tags };
}

/** Items committed at once, so a library of twenty thousand is seeded in seconds. */
const SEED_BATCH = 500;

/**
 * Generated items go in as an upload would put them, without the derived files a commit starts:
 * random bytes yield no cover, and trying for one per item would take most of a large seed.
 */
async function seedGenerated(ctx: ServerContext, contents: LibraryContents): Promise<void> {
  const sizes = contents.sizes ?? SIZES;
  const deck = (contents.kind ?? "deck") === "deck";
  const commit = "UPDATE artifacts SET state = 'committed', width = ?, height = ?, page_count = ?, committed_at = created_at WHERE id = ?";
  for (let start = 0; start < contents.generated; start += SEED_BATCH) {
    const batch = Array.from({ length: Math.min(SEED_BATCH, contents.generated - start) }, (_, offset) => {
      const index = start + offset;
      const bytes = Buffer.concat([Buffer.from(deck ? "%PDF-1.4\n" : "\x89PNG\r\n"), randomBytes(sizes[index % sizes.length]!)]);
      return { index, bytes, checksumSha256: createHash("sha256").update(bytes).digest("hex") };
    });
    const opened = await ctx.db.transaction(async () => {
      const tickets = [];
      for (const { index, bytes, checksumSha256 } of batch) {
        const title = `Generated file ${String(index + 1).padStart(4, "0")}`;
        const metadata = contents.metadata ? metadataOf(index) : { summary: null, clientName: null };
        const { id, versionId } = await createItem(ctx, { title, kind: deck ? "deck" : "image", ...metadata });
        const filename = `generated-${index}.${deck ? "pdf" : "png"}`;
        const mime = deck ? "application/pdf" : "image/png";
        tickets.push({ id, ...(await openUpload(ctx, { itemId: id, versionId, role: "source", filename, mime, sizeBytes: bytes.length, checksumSha256 })) });
      }
      return tickets;
    });
    for (const [at, { artifactId }] of opened.entries()) {
      const { bytes, checksumSha256 } = batch[at]!;
      const received = await ctx.storage.receive(artifactId, Readable.from([bytes]), bytes.length, checksumSha256);
      if (!received.ok) throw new Error(`could not store a generated file: ${received.reason}`);
    }
    await ctx.db.transaction(async () => {
      for (const { id, artifactId } of opened) {
        await ctx.db.run(commit, deck ? [null, null, 1, artifactId] : [1280, 720, null, artifactId]);
        if (!contents.drafts) await updateItem(ctx, id, { status: "published" });
      }
    });
  }
}

async function seed(dataDir: string, publicOrigin: string, contents: LibraryContents): Promise<void> {
  const ctx = await createServerContext({ dataDir });
  try {
    await createAccount(ctx, { ...REP, role: "rep", mustChangePassword: false });
    if (contents.administrator) await createAccount(ctx, { ...ADMINISTRATOR, role: "admin", mustChangePassword: false });
    if (contents.demo) await seedDemoCatalogue(ctx, publicOrigin);
    await seedGenerated(ctx, contents);
    for (const [index, photograph] of (contents.photographs ?? []).entries()) {
      const title = `Photograph ${String(index + 1).padStart(2, "0")}`;
      const { id, versionId } = await createItem(ctx, { title, kind: "image", summary: null, clientName: null });
      const { width, height } = photograph;
      await ingestFile(ctx, id, versionId, { file: photograph.file, mime: "image/jpeg", measured: { width, height } });
      await updateItem(ctx, id, { status: "published" });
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

  const api = async <T>(path: string, body?: unknown): Promise<T> => {
    if (!token) {
      const login = await fetch(`${baseUrl}/api/auth/login`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ email: REP.email, password: REP.password, deviceName: "Fault probe", platform: "web" }),
      });
      token = ((await login.json()) as { accessToken: string }).accessToken;
    }
    const headers = { authorization: `Bearer ${token}`, ...(body === undefined ? {} : { "content-type": "application/json" }) };
    const response = await fetch(`${baseUrl}${path}`, body === undefined ? { headers } : { method: "POST", headers, body: JSON.stringify(body) });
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
    change: async (work) => {
      const ctx = await createServerContext({ dataDir });
      try {
        return await work(ctx);
      } finally {
        await ctx.db.close();
      }
    },
    close: async () => {
      if (child) await stopProcess(child);
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
