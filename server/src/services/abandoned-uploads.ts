import { isoAt, type ServerContext } from "../context.ts";

/** Longer than any upload address lives, so a transfer still allowed to run is never swept. */
export const ABANDONED_AFTER_MS = 24 * 60 * 60 * 1000;

/**
 * Uploads that were opened but never committed (the studio closed, the operator gave up) hold a
 * row and possibly a stored file that nothing will ever use; past the deadline both go.
 */
export async function sweepAbandonedUploads(ctx: ServerContext): Promise<number> {
  // Files in `incoming/` are written continuously while a transfer or a conversion runs.
  await ctx.storage.clearIncoming(Date.now() - ABANDONED_AFTER_MS);
  const cutoff = isoAt(ctx.now() - ABANDONED_AFTER_MS);
  const abandoned = ctx.db
    .prepare("SELECT id FROM artifacts WHERE state IN ('pending', 'uploaded') AND created_at < ?")
    .all(cutoff) as { id: string }[];
  for (const { id } of abandoned) {
    await ctx.storage.remove(id);
    ctx.db.prepare("DELETE FROM artifacts WHERE id = ? AND state IN ('pending', 'uploaded')").run(id);
  }
  return abandoned.length;
}
