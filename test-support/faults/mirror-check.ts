import { createHash } from "node:crypto";
import { createReadStream, existsSync } from "node:fs";
import { join } from "node:path";
import Database from "better-sqlite3";
import type { CatalogManifest } from "@orvane/shared";

/** The application's local data folder inside a desktop session's data home. */
export const appDataFolder = (dataHome: string) => join(dataHome, "com.orvanestudios.presenter");

interface BlobRow {
  handle: string;
  artifact_id: string;
  size_bytes: number;
  checksum_sha256: string;
}

/** What the app's database and blob folder hold, judged against the catalogue. */
export interface MirrorReport {
  /** `pragma integrity_check` answered "ok". */
  readonly databaseOk: boolean;
  readonly rows: number;
  /** Rows naming a file that is gone, or whose bytes do not hash to the row's checksum. */
  readonly badRows: string[];
  /** Manifest items whose presentation file has no row with the manifest's checksum. */
  readonly missing: string[];
  /** The run of show the app keeps in its local state record for the rep signed in. */
  readonly planned: string[] | null;
}

function sha256(path: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const hash = createHash("sha256");
    createReadStream(path)
      .on("data", (chunk) => hash.update(chunk))
      .on("error", reject)
      .on("end", () => resolve(hash.digest("hex")));
  });
}

/** The app's rows and run of show, read without disturbing a running app (write-ahead log). */
export function readState(dataHome: string): { rows: BlobRow[]; planned: string[] | null } {
  const file = join(appDataFolder(dataHome), "presenter.db");
  if (!existsSync(file)) return { rows: [], planned: null };
  const db = new Database(file, { readonly: true, fileMustExist: true });
  try {
    const rows = db.prepare("SELECT handle, artifact_id, size_bytes, checksum_sha256 FROM blobs").all() as BlobRow[];
    const state = db.prepare("SELECT json FROM app_state_parts WHERE name = 'accounts'").get() as { json: string } | undefined;
    // Each account keeps its own run of show; the campaigns sign in one rep, whose it is.
    const accounts = state ? Object.values((JSON.parse(state.json) as { accounts?: Record<string, { planned?: string[] }> }).accounts ?? {}) : null;
    const planned = accounts ? accounts.flatMap((account) => account.planned ?? []) : null;
    return { rows, planned };
  } catch {
    return { rows: [], planned: null };
  } finally {
    db.close();
  }
}

/** "artifact:checksum" of the presentation file of every manifest item, as a row would name it. */
export function wantedFiles(manifest: CatalogManifest): string[] {
  return manifest.items.flatMap((item) => {
    const artifact = item.artifacts.find((candidate) => candidate.id === item.presentationArtifactId);
    return artifact ? [`${artifact.id}:${artifact.checksumSha256}`] : [];
  });
}

/** Every manifest item whose presentation file has a row with the manifest's checksum. */
export function mirroredCount(dataHome: string, manifest: CatalogManifest): number {
  const stored = new Set(readState(dataHome).rows.map((row) => `${row.artifact_id}:${row.checksum_sha256}`));
  return wantedFiles(manifest).filter((file) => stored.has(file)).length;
}

/** Checks the database and every stored file; call it while the app is not running. */
export async function checkMirror(dataHome: string, manifest: CatalogManifest): Promise<MirrorReport> {
  const file = join(appDataFolder(dataHome), "presenter.db");
  const db = new Database(file, { fileMustExist: true });
  let databaseOk: boolean;
  try {
    const answer = db.pragma("integrity_check") as { integrity_check: string }[];
    databaseOk = answer.length === 1 && answer[0]!.integrity_check === "ok";
  } finally {
    db.close();
  }
  const { rows, planned } = readState(dataHome);
  const badRows: string[] = [];
  for (const row of rows) {
    const good = existsSync(row.handle) && (await sha256(row.handle)) === row.checksum_sha256;
    if (!good) badRows.push(row.handle);
  }
  const byArtifact = new Map(rows.map((row) => [row.artifact_id, row]));
  const missing = manifest.items
    .filter((item) => {
      const artifact = item.artifacts.find((candidate) => candidate.id === item.presentationArtifactId);
      const row = artifact ? byArtifact.get(artifact.id) : undefined;
      return !artifact || !row || row.checksum_sha256 !== artifact.checksumSha256 || badRows.includes(row.handle);
    })
    .map((item) => item.title);
  return { databaseOk, rows: rows.length, badRows, missing, planned };
}
