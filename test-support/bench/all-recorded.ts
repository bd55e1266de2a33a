import { join } from "node:path";
import Database from "better-sqlite3";
import type { CatalogManifest } from "@orvane/shared";
import { appDataFolder, wantedFiles } from "../faults/mirror-check.ts";

/** How often the app's database is read for the end of the mirror: a few milliseconds of error at most. */
const RECORD_POLL_MS = 5;

/**
 * When every manifest item's file has its row, read on one connection. The relay shares this
 * process, so a look costs a count of rows until there are enough of them to compare.
 */
export async function allRecorded(dataHome: string, manifest: CatalogManifest, deadlineMs: number): Promise<number> {
  const wanted = wantedFiles(manifest);
  const db = new Database(join(appDataFolder(dataHome), "presenter.db"), { readonly: true, fileMustExist: true });
  try {
    const count = db.prepare("SELECT count(*) FROM blobs").pluck();
    const rows = db.prepare("SELECT artifact_id || ':' || checksum_sha256 AS stored FROM blobs").pluck();
    const until = performance.now() + deadlineMs;
    while (performance.now() < until) {
      if ((count.get() as number) >= wanted.length) {
        const stored = new Set(rows.all() as string[]);
        if (wanted.every((file) => stored.has(file))) return performance.now();
      }
      await new Promise((resolve) => setTimeout(resolve, RECORD_POLL_MS));
    }
    throw new Error("timed out waiting for every item mirrored");
  } finally {
    db.close();
  }
}
