import {
  kindForFile,
  mergeMeasurements,
  pickPresentationArtifact,
  pickThumbnailArtifact,
  zItemTags,
  type CommitArtifactRequest,
  type CreateItemRequest,
  type CreateVersionRequest,
  type ItemStatus,
  type LibraryItem,
  type PresignUploadRequest,
  type PurgeResult,
  type UpdateItemRequest,
} from "@orvane/shared";
import { isoAt, type ServerContext } from "../context.ts";
import { fieldRefusal, notFound, Refusal } from "../errors.ts";
import { acceptedMediaType } from "../media-types.ts";
import { newId } from "../ids.ts";
import {
  artifactRow,
  bumpRevision,
  itemRow,
  nextSeq,
  versionArtifacts,
  versionRow,
  type ItemRow,
} from "./catalog-store.ts";

export const FIRST_VERSION_CHANGELOG = "First version";

function requireItem(ctx: ServerContext, id: string): ItemRow {
  const row = itemRow(ctx.db, id);
  if (!row) throw notFound("item");
  return row;
}

/** Every item opens with a first version, so the first upload has somewhere to go. */
export function createItem(ctx: ServerContext, body: CreateItemRequest): { id: string; title: string; versionId: string } {
  const id = newId("itm");
  const versionId = newId("ver");
  const at = isoAt(ctx.now());
  const tags = body.tags ?? zItemTags.parse({ facets: {}, signals: {} });
  ctx.db.transaction(() => {
    ctx.db
      .prepare(
        `INSERT INTO items (id, seq, title, kind, summary, client_name, status, tags, current_version_id, created_at, updated_at)
         VALUES (?, ?, ?, ?, ?, ?, 'draft', ?, NULL, ?, ?)`,
      )
      .run(id, nextSeq(ctx.db, "items"), body.title, body.kind, body.summary, body.clientName, JSON.stringify(tags), at, at);
    ctx.db
      .prepare("INSERT INTO versions (id, item_id, version_no, changelog, created_at) VALUES (?, ?, 1, ?, ?)")
      .run(versionId, id, FIRST_VERSION_CHANGELOG, at);
    ctx.db.prepare("UPDATE items SET current_version_id = ? WHERE id = ?").run(versionId, id);
  })();
  return { id, title: body.title, versionId };
}

function markPublished(ctx: ServerContext, row: ItemRow, at: string): void {
  if (row.current_version_id) {
    ctx.db.prepare("UPDATE versions SET published_at = COALESCE(published_at, ?) WHERE id = ?").run(at, row.current_version_id);
  }
  ctx.db.prepare("UPDATE workspace SET last_publish_at = ?").run(at);
}

/**
 * Applies only the fields that really change. A save that changes nothing leaves the item, its
 * `updatedAt` and therefore the manifest's content hash exactly as they were.
 */
export function updateItem(ctx: ServerContext, id: string, patch: UpdateItemRequest): { id: string; status: ItemStatus } {
  const row = requireItem(ctx, id);
  const changes: Record<string, string | null> = {};
  if (patch.title !== undefined && patch.title !== row.title) changes.title = patch.title;
  if (patch.summary !== undefined && patch.summary !== row.summary) changes.summary = patch.summary;
  if (patch.clientName !== undefined && patch.clientName !== row.client_name) changes.client_name = patch.clientName;
  if (patch.status !== undefined && patch.status !== row.status) changes.status = patch.status;
  if (patch.tags !== undefined) {
    const tags = JSON.stringify(patch.tags);
    if (tags !== JSON.stringify(zItemTags.parse(JSON.parse(row.tags)))) changes.tags = tags;
  }
  if (Object.keys(changes).length === 0) return { id, status: row.status };
  const at = isoAt(ctx.now());
  ctx.db.transaction(() => {
    const columns = Object.keys(changes);
    ctx.db
      .prepare(`UPDATE items SET ${columns.map((column) => `${column} = ?`).join(", ")}, updated_at = ? WHERE id = ?`)
      .run(...columns.map((column) => changes[column] ?? null), at, id);
    if (changes.status === "published") markPublished(ctx, row, at);
    // The title reps last saw: kept through later drafts, so destroying the item never tells reps a draft's name.
    ctx.db.prepare("UPDATE items SET published_title = title WHERE id = ? AND status = 'published'").run(id);
    bumpRevision(ctx.db);
  })();
  return { id, status: (changes.status as ItemStatus | undefined) ?? row.status };
}

export function archiveItem(ctx: ServerContext, id: string): { archived: boolean } {
  updateItem(ctx, id, { status: "archived" });
  return { archived: true };
}

/** Destroys an item for good; only its entry in `removed` is left, so every laptop deletes its copy. */
export async function purgeItem(ctx: ServerContext, id: string): Promise<PurgeResult> {
  const row = requireItem(ctx, id);
  const versionIds = (ctx.db.prepare("SELECT id FROM versions WHERE item_id = ?").all(id) as { id: string }[]).map((v) => v.id);
  const artifactIds = versionIds.flatMap((versionId) => versionArtifacts(ctx.db, versionId, "all").map((artifact) => artifact.id));
  const at = isoAt(ctx.now());
  const viewings = ctx.db.transaction(() => {
    // Only an item reps could once see has copies to delete; a draft's title stays in the studio.
    const everPublished = ctx.db.prepare("SELECT 1 FROM versions WHERE item_id = ? AND published_at IS NOT NULL LIMIT 1").get(id);
    const removedEvents = ctx.db.prepare("DELETE FROM events WHERE item_id = ?").run(id).changes;
    ctx.db.prepare("DELETE FROM event_totals WHERE item_id = ?").run(id);
    ctx.db.prepare("DELETE FROM items WHERE id = ?").run(id);
    if (everPublished) {
      ctx.db
        .prepare("INSERT OR IGNORE INTO removals (item_id, seq, title, purged_at) VALUES (?, ?, ?, ?)")
        .run(id, nextSeq(ctx.db, "removals"), row.published_title ?? row.title, at);
    }
    bumpRevision(ctx.db);
    return removedEvents;
  })();
  let files = 0;
  let filesLeft = 0;
  for (const artifactId of artifactIds) {
    // The item is gone already; a store that cannot be asked leaves its files, counted, not the purge unanswered.
    const size = await ctx.storage.sizeOf(artifactId).catch(() => undefined);
    if (size === null) continue;
    if (size !== undefined && (await ctx.storage.remove(artifactId))) files += 1;
    else filesLeft += 1;
  }
  const { devices } = ctx.db.prepare("SELECT COUNT(*) AS devices FROM devices WHERE status = 'active'").get() as { devices: number };
  return { id, title: row.title, versions: versionIds.length, files, filesLeft, viewings, devices };
}

export function createVersion(ctx: ServerContext, itemId: string, body: CreateVersionRequest): { id: string; versionNo: number } {
  const row = requireItem(ctx, itemId);
  const id = newId("ver");
  const at = isoAt(ctx.now());
  const versionNo = ctx.db.transaction(() => {
    const { next } = ctx.db.prepare("SELECT COALESCE(MAX(version_no), 0) + 1 AS next FROM versions WHERE item_id = ?").get(itemId) as {
      next: number;
    };
    ctx.db
      .prepare("INSERT INTO versions (id, item_id, version_no, changelog, created_at) VALUES (?, ?, ?, ?, ?)")
      .run(id, itemId, next, body.changelog.trim(), at);
    if (body.makeCurrent) {
      ctx.db.prepare("UPDATE items SET current_version_id = ?, updated_at = ? WHERE id = ?").run(id, at, itemId);
      if (row.status === "published") markPublished(ctx, { ...row, current_version_id: id }, at);
      bumpRevision(ctx.db);
    }
    return next;
  })();
  return { id, versionNo };
}

export interface UploadTicket {
  artifactId: string;
  storageKey: string;
}

export function openUpload(ctx: ServerContext, body: PresignUploadRequest): UploadTicket {
  const mime = acceptedMediaType(body.filename, body.mime);
  if (!mime) throw fieldRefusal("mime", "Only videos, images, PDFs and PowerPoint or Keynote decks can be uploaded.");
  requireItem(ctx, body.itemId);
  const version = versionRow(ctx.db, body.versionId);
  if (!version || version.item_id !== body.itemId) throw notFound("version");
  const id = newId("art");
  ctx.db
    .prepare(
      `INSERT INTO artifacts (id, seq, version_id, role, filename, mime, size_bytes, checksum_sha256, state, created_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'pending', ?)`,
    )
    .run(id, nextSeq(ctx.db, "artifacts"), version.id, body.role, body.filename, mime, body.sizeBytes,
      body.checksumSha256.toLowerCase(), isoAt(ctx.now()));
  return { artifactId: id, storageKey: `objects/${id}` };
}

/**
 * Makes an uploaded file part of its version, folds the uploader's readings into what is held,
 * lets a master decide the item's kind, and starts the derived files.
 */
export function commitArtifact(ctx: ServerContext, body: CommitArtifactRequest): { id: string; status: "committed" } {
  const artifact = artifactRow(ctx.db, body.artifactId);
  if (!artifact) throw notFound("upload");
  if (artifact.state === "pending") throw new Refusal(409, "The file has not arrived yet. Send it before confirming the upload.");
  if (artifact.state === "failed") throw new Refusal(409, artifact.error ?? "That upload failed. Upload the file again.");
  const version = versionRow(ctx.db, artifact.version_id);
  if (!version) throw notFound("version");
  const item = requireItem(ctx, version.item_id);
  const merged = mergeMeasurements(
    { durationMs: artifact.duration_ms, width: artifact.width, height: artifact.height, pageCount: artifact.page_count },
    body,
  );
  const at = isoAt(ctx.now());
  const kind = artifact.role === "source" ? (kindForFile(artifact.filename, artifact.mime) ?? item.kind) : item.kind;
  ctx.db.transaction(() => {
    ctx.db
      .prepare(
        "UPDATE artifacts SET state = 'committed', duration_ms = ?, width = ?, height = ?, page_count = ?, committed_at = COALESCE(committed_at, ?) WHERE id = ?",
      )
      .run(merged.durationMs, merged.width, merged.height, merged.pageCount, at, artifact.id);
    ctx.db.prepare("UPDATE items SET kind = ?, updated_at = ? WHERE id = ?").run(kind, at, item.id);
    bumpRevision(ctx.db);
  })();
  if (artifact.role === "source" && artifact.state === "uploaded") ctx.derivations.schedule(artifact.id, kind);
  return { id: artifact.id, status: "committed" };
}

/** Only committed files can be handed to a rep; `item` must be read with committed files only. */
export function playableArtifactCount(item: LibraryItem): number {
  return item.currentVersion?.artifacts.length ?? 0;
}

export function presentationArtifactId(item: LibraryItem): string | null {
  return item.currentVersion ? (pickPresentationArtifact(item.kind, item.currentVersion.artifacts)?.id ?? null) : null;
}

export function coverArtifactId(item: LibraryItem): string | null {
  return item.currentVersion ? (pickThumbnailArtifact(item.currentVersion.artifacts)?.id ?? null) : null;
}
