import { toManifestItem, type ItemKind, type ItemSignals, type ItemStatus } from "@orvane/shared";
import type { ServerContext } from "../context.ts";
import { allItemRows, toLibraryItem, workspace, type ArtifactRow } from "./catalog-store.ts";
import { rolesOwed } from "./derive.ts";

const MOST_SHOWN_LIMIT = 10;

function judged(signals: ItemSignals): boolean {
  return (
    [signals.crowdPleaser, signals.dealCloser, signals.wowFactor, signals.technicalDepth].some((score) => score !== null) ||
    signals.audienceFit.length + signals.answersObjection.length + signals.budgetBand.length > 0 ||
    signals.showWhen !== null ||
    signals.avoidWhen !== null
  );
}

type ArtifactWithItem = ArtifactRow & { item_id: string; item_title: string; item_kind: ItemKind; is_current: number };

/** What needs somebody's attention: unjudged and unplayable items, uploads and conversions. */
export async function publishBoard(ctx: ServerContext) {
  const rows = await allItemRows(ctx.db);
  const counts: Record<ItemStatus | "total", number> = { total: rows.length, published: 0, draft: 0, archived: 0, superseded: 0 };
  for (const row of rows) counts[row.status] += 1;

  const artifacts = await ctx.db.all<ArtifactWithItem>(
    `SELECT a.*, i.id AS item_id, i.title AS item_title, i.kind AS item_kind,
            CASE WHEN i.current_version_id = a.version_id THEN 1 ELSE 0 END AS is_current
     FROM artifacts a JOIN versions v ON v.id = a.version_id JOIN items i ON i.id = v.item_id ORDER BY a.seq`,
  );

  const missingSignals = [];
  const unplayable = [];
  for (const row of rows) {
    if (row.status !== "published") continue;
    const item = await toLibraryItem(ctx.db, row, "committed");
    if (!judged(item.tags.signals)) missingSignals.push({ id: item.id, title: item.title, kind: item.kind });
    if (toManifestItem(item) === null) {
      const unfinished = artifacts.filter((a) => a.item_id === row.id && a.is_current === 1 && a.state !== "committed");
      const last = unfinished[unfinished.length - 1];
      unplayable.push({
        id: item.id,
        title: item.title,
        kind: item.kind,
        reason: last ? ("unfinished-upload" as const) : ("no-upload" as const),
        filename: last?.filename ?? null,
      });
    }
  }

  const derivationsInFlight = artifacts
    .filter((a) => a.derivation === "pending")
    .map((source) => {
      const present = new Set(artifacts.filter((a) => a.version_id === source.version_id && a.state === "committed").map((a) => a.role));
      return {
        itemId: source.item_id,
        title: source.item_title,
        kind: source.item_kind,
        sourceFilename: source.filename,
        missing: rolesOwed(source.item_kind, source.filename).filter((role) => !present.has(role)),
      };
    });

  // Read from running totals, so the board costs the same after a million viewings as after ten.
  const mostShown = (
    await ctx.db.all<{ item_id: string; title: string; shows: number; avg_dwell: number }>(
      `SELECT t.item_id, i.title, t.shows, CAST(ROUND(t.dwell_ms_total * 1.0 / t.shows) AS INTEGER) AS avg_dwell
       FROM event_totals t JOIN items i ON i.id = t.item_id WHERE t.shows > 0 ORDER BY t.shows DESC, avg_dwell DESC LIMIT ?`,
      [MOST_SHOWN_LIMIT],
    )
  ).map((row) => ({ itemId: row.item_id, title: row.title, shows: row.shows, avgDwellMs: row.avg_dwell }));

  const { revision, last_publish_at } = await workspace(ctx.db);
  return {
    revision,
    counts,
    missingSignals,
    unplayable,
    processing: {
      pending: artifacts.filter((a) => a.state === "pending").length,
      uploaded: artifacts.filter((a) => a.state === "uploaded").length,
      failed: artifacts.filter((a) => a.state === "failed").length,
      derivationFailed: artifacts.filter((a) => a.derivation === "failed").length,
    },
    derivationsInFlight,
    pendingUploads: artifacts
      .filter((a) => a.state === "pending" || a.state === "uploaded")
      .map((a) => ({ id: a.id, filename: a.filename, bytes: a.size_bytes, startedAt: a.created_at, itemId: a.item_id, itemTitle: a.item_title, kind: a.item_kind })),
    failedArtifacts: artifacts
      .filter((a) => a.state === "failed" || a.derivation === "failed")
      .map((a) => ({ id: a.id, filename: a.filename, itemTitle: a.item_title, error: a.state === "failed" ? a.error : a.derivation_error })),
    mostShown,
    lastPublishAt: last_publish_at,
  };
}
