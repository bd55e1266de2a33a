import type { ServerContext } from "../context.ts";
import { isoAt } from "../iso-time.ts";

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
  const abandoned = await ctx.db.all<{ id: string }>("SELECT id FROM artifacts WHERE state IN ('pending', 'uploaded') AND created_at < ?", [cutoff]);
  for (const { id } of abandoned) {
    await ctx.storage.remove(id);
    await ctx.db.run("DELETE FROM artifacts WHERE id = ? AND state IN ('pending', 'uploaded')", [id]);
  }
  return abandoned.length;
}
