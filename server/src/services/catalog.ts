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
import type { ServerContext } from "../context.ts";
import { isoAt } from "../iso-time.ts";
import { fieldRefusal, notFound, Refusal } from "../errors.ts";
import { acceptedMediaType } from "../media-types.ts";
import { newId } from "../ids.ts";
import {
  artifactRow,
  bumpRevision,
  itemRow,
  nextSeq,
  openVersionRow,
  toArtifactRef,
  versionArtifacts,
  versionRow,
  type ItemRow,
  type VersionRow,
} from "./catalog-store.ts";

export const FIRST_VERSION_CHANGELOG = "First version";

async function requireItem(ctx: ServerContext, id: string): Promise<ItemRow> {
  const row = await itemRow(ctx.db, id);
  if (!row) throw notFound("item");
  return row;
}

/** Every item opens with a first version, so the first upload has somewhere to go. */
export async function createItem(ctx: ServerContext, body: CreateItemRequest): Promise<{ id: string; title: string; versionId: string }> {
  const id = newId("itm");
  const versionId = newId("ver");
  const at = isoAt(ctx.now());
  const tags = body.tags ?? zItemTags.parse({ facets: {}, signals: {} });
  await ctx.db.transaction(async () => {
    await ctx.db.run(
      `INSERT INTO items (id, seq, title, kind, summary, client_name, status, tags, current_version_id, created_at, updated_at)
       VALUES (?, ?, ?, ?, ?, ?, 'draft', ?, NULL, ?, ?)`,
      [id, await nextSeq(ctx.db, "items"), body.title, body.kind, body.summary, body.clientName, JSON.stringify(tags), at, at],
    );
    await ctx.db.run("INSERT INTO versions (id, item_id, version_no, changelog, created_at) VALUES (?, ?, 1, ?, ?)", [
      versionId,
      id,
      FIRST_VERSION_CHANGELOG,
      at,
    ]);
    await ctx.db.run("UPDATE items SET current_version_id = ? WHERE id = ?", [versionId, id]);
  });
  return { id, title: body.title, versionId };
}

async function markPublished(ctx: ServerContext, versionId: string, at: string): Promise<void> {
  await ctx.db.run("UPDATE versions SET published_at = COALESCE(published_at, ?) WHERE id = ?", [at, versionId]);
  await ctx.db.run("UPDATE workspace SET last_publish_at = ?", [at]);
}

/**
 * The version publishing hands to reps: an opened version once it holds a file they can play,
 * otherwise the current one. Publishing something reps cannot play is refused, because such an
 * item never reaches them and would only look live in the studio.
 */
async function versionToPublish(ctx: ServerContext, row: ItemRow): Promise<VersionRow> {
  const open = await openVersionRow(ctx.db, row);
  const version = open ?? (row.current_version_id ? await versionRow(ctx.db, row.current_version_id) : undefined);
  if (!version) throw new Refusal(409, "This item has no version to publish. Open a version and upload its master first.");
  const committed = (await versionArtifacts(ctx.db, version.id, "committed")).map(toArtifactRef);
  if (!pickPresentationArtifact(row.kind, committed)) {
    throw new Refusal(
      409,
      `Nothing in v${version.version_no} can be played yet, so reps would get nothing. Upload its master, and publish it once the upload has landed.`,
    );
  }
  return version;
}

/**
 * Applies only the fields that really change. A save that changes nothing leaves the item, its
 * `updatedAt` and therefore the manifest's content hash exactly as they were.
 */
export async function updateItem(ctx: ServerContext, id: string, patch: UpdateItemRequest): Promise<{ id: string; status: ItemStatus }> {
  const row = await requireItem(ctx, id);
  const changes: Record<string, string | null> = {};
  if (patch.title !== undefined && patch.title !== row.title) changes.title = patch.title;
  if (patch.summary !== undefined && patch.summary !== row.summary) changes.summary = patch.summary;
  if (patch.clientName !== undefined && patch.clientName !== row.client_name) changes.client_name = patch.clientName;
  if (patch.status !== undefined && patch.status !== row.status) changes.status = patch.status;
  if (patch.tags !== undefined) {
    const tags = JSON.stringify(patch.tags);
    if (tags !== JSON.stringify(zItemTags.parse(JSON.parse(row.tags)))) changes.tags = tags;
  }
  // Publishing a live item again is how an opened version takes the place of the one reps have.
  const published = patch.status === "published" ? await versionToPublish(ctx, row) : null;
  if (published && published.id !== row.current_version_id) changes.current_version_id = published.id;
  if (Object.keys(changes).length === 0) return { id, status: row.status };
  const at = isoAt(ctx.now());
  await ctx.db.transaction(async () => {
    const columns = Object.keys(changes);
    await ctx.db.run(`UPDATE items SET ${columns.map((column) => `${column} = ?`).join(", ")}, updated_at = ? WHERE id = ?`, [
      ...columns.map((column) => changes[column] ?? null),
      at,
      id,
    ]);
    if (published && (changes.status || changes.current_version_id)) await markPublished(ctx, published.id, at);
    // The title reps last saw: kept through later drafts, so destroying the item never tells reps a draft's name.
    await ctx.db.run("UPDATE items SET published_title = title WHERE id = ? AND status = 'published'", [id]);
    await bumpRevision(ctx.db, id);
  });
  return { id, status: (changes.status as ItemStatus | undefined) ?? row.status };
}

export async function archiveItem(ctx: ServerContext, id: string): Promise<{ archived: boolean }> {
  await updateItem(ctx, id, { status: "archived" });
  return { archived: true };
}

/** Destroys an item for good; only its entry in `removed` is left, so every laptop deletes its copy. */
export async function purgeItem(ctx: ServerContext, id: string): Promise<PurgeResult> {
  const row = await requireItem(ctx, id);
  const versionIds = (await ctx.db.all<{ id: string }>("SELECT id FROM versions WHERE item_id = ?", [id])).map((v) => v.id);
  const artifactIds: string[] = [];
  for (const versionId of versionIds) artifactIds.push(...(await versionArtifacts(ctx.db, versionId, "all")).map((artifact) => artifact.id));
  const at = isoAt(ctx.now());
  const viewings = await ctx.db.transaction(async () => {
    // Only an item reps could once see has copies to delete; a draft's title stays in the studio.
    const everPublished = await ctx.db.get("SELECT 1 AS yes FROM versions WHERE item_id = ? AND published_at IS NOT NULL LIMIT 1", [id]);
    const removedEvents = (await ctx.db.run("DELETE FROM events WHERE item_id = ?", [id])).changes;
    await ctx.db.run("DELETE FROM event_totals WHERE item_id = ?", [id]);
    await ctx.db.run("DELETE FROM items WHERE id = ?", [id]);
    const revision = await bumpRevision(ctx.db, id);
    if (everPublished) {
      await ctx.db.run("INSERT INTO removals (item_id, seq, title, purged_at, revision) VALUES (?, ?, ?, ?, ?) ON CONFLICT (item_id) DO NOTHING", [
        id,
        await nextSeq(ctx.db, "removals"),
        row.published_title ?? row.title,
        at,
        revision,
      ]);
    }
    return removedEvents;
  });
  let files = 0;
  let filesLeft = 0;
  for (const artifactId of artifactIds) {
    // The item is gone already; a store that cannot be asked leaves its files, counted, not the purge unanswered.
    const size = await ctx.storage.sizeOf(artifactId).catch(() => undefined);
    if (size === null) continue;
    if (size !== undefined && (await ctx.storage.remove(artifactId))) files += 1;
    else filesLeft += 1;
  }
  const active = await ctx.db.get<{ devices: number }>("SELECT COUNT(*) AS devices FROM devices WHERE status = 'active'");
  return { id, title: row.title, versions: versionIds.length, files, filesLeft, viewings, devices: active!.devices };
}

/**
 * Opens the next version beside the current one. Reps keep the current one until the opened
 * version holds a playable file and is published; one version is open at a time, so the studio
 * always knows where the next upload goes.
 */
export async function createVersion(ctx: ServerContext, itemId: string, body: CreateVersionRequest): Promise<{ id: string; versionNo: number }> {
  const row = await requireItem(ctx, itemId);
  const open = await openVersionRow(ctx.db, row);
  if (open) {
    throw new Refusal(409, `v${open.version_no} is already open and not yet published. Upload its master into it, or publish it, before opening another.`);
  }
  const id = newId("ver");
  const at = isoAt(ctx.now());
  const versionNo = await ctx.db.transaction(async () => {
    const numbered = await ctx.db.get<{ next: number }>("SELECT COALESCE(MAX(version_no), 0) + 1 AS next FROM versions WHERE item_id = ?", [itemId]);
    const next = numbered!.next;
    await ctx.db.run("INSERT INTO versions (id, item_id, version_no, changelog, created_at) VALUES (?, ?, ?, ?, ?)", [
      id,
      itemId,
      next,
      body.changelog.trim(),
      at,
    ]);
    // Nothing reps see changes until the version is published, so the item's face (and with it the
    // manifest and its hash) stays as it was.
    return next;
  });
  return { id, versionNo };
}

export interface UploadTicket {
  artifactId: string;
  storageKey: string;
}

export async function openUpload(ctx: ServerContext, body: PresignUploadRequest): Promise<UploadTicket> {
  const mime = acceptedMediaType(body.filename, body.mime);
  if (!mime) throw fieldRefusal("mime", "Only videos, images, PDFs and PowerPoint or Keynote decks can be uploaded.");
  await requireItem(ctx, body.itemId);
  const version = await versionRow(ctx.db, body.versionId);
  if (!version || version.item_id !== body.itemId) throw notFound("version");
  const id = newId("art");
  await ctx.db.run(
    `INSERT INTO artifacts (id, seq, version_id, role, filename, mime, size_bytes, checksum_sha256, state, created_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'pending', ?)`,
    [id, await nextSeq(ctx.db, "artifacts"), version.id, body.role, body.filename, mime, body.sizeBytes, body.checksumSha256.toLowerCase(),
      isoAt(ctx.now())],
  );
  return { artifactId: id, storageKey: `objects/${id}` };
}

/** The bytes arrived whole and match what the upload announced. */
export async function markUploaded(ctx: ServerContext, artifactId: string): Promise<void> {
  await ctx.db.run("UPDATE artifacts SET state = 'uploaded', error = NULL WHERE id = ?", [artifactId]);
}

export async function markUploadFailed(ctx: ServerContext, artifactId: string, sentence: string): Promise<void> {
  await ctx.db.run("UPDATE artifacts SET state = 'failed', error = ? WHERE id = ?", [sentence, artifactId]);
}

/**
 * Makes an uploaded file part of its version, folds the uploader's readings into what is held,
 * lets a master decide the item's kind, and starts the derived files.
 */
export async function commitArtifact(ctx: ServerContext, body: CommitArtifactRequest): Promise<{ id: string; status: "committed" }> {
  const artifact = await artifactRow(ctx.db, body.artifactId);
  if (!artifact) throw notFound("upload");
  if (artifact.state === "pending") throw new Refusal(409, "The file has not arrived yet. Send it before confirming the upload.");
  if (artifact.state === "failed") throw new Refusal(409, artifact.error ?? "That upload failed. Upload the file again.");
  const version = await versionRow(ctx.db, artifact.version_id);
  if (!version) throw notFound("version");
  const item = await requireItem(ctx, version.item_id);
  const merged = mergeMeasurements(
    { durationMs: artifact.duration_ms, width: artifact.width, height: artifact.height, pageCount: artifact.page_count },
    body,
  );
  const at = isoAt(ctx.now());
  const kind = artifact.role === "source" ? (kindForFile(artifact.filename, artifact.mime) ?? item.kind) : item.kind;
  // A version has one master: a new one replaces the old and every file made from it, so reps
  // are never left to guess which of two sources they get.
  const replaced =
    artifact.role === "source"
      ? (await versionArtifacts(ctx.db, version.id, "committed")).filter((other) => other.id !== artifact.id)
      : [];
  await ctx.db.transaction(async () => {
    for (const old of replaced) await ctx.db.run("DELETE FROM artifacts WHERE id = ?", [old.id]);
    await ctx.db.run(
      "UPDATE artifacts SET state = 'committed', duration_ms = ?, width = ?, height = ?, page_count = ?, committed_at = COALESCE(committed_at, ?) WHERE id = ?",
      [merged.durationMs, merged.width, merged.height, merged.pageCount, at, artifact.id],
    );
    await ctx.db.run("UPDATE items SET kind = ?, updated_at = ? WHERE id = ?", [kind, at, item.id]);
    await bumpRevision(ctx.db, item.id);
  });
  // The rows are gone already; a store that cannot be asked leaves bytes nothing points at, not a failed commit.
  for (const old of replaced) await ctx.storage.remove(old.id).catch(() => false);
  if (artifact.role === "source" && artifact.state === "uploaded") await ctx.derivations.schedule(artifact.id, kind);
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
