import {
  zItemTags,
  type ArtifactRef,
  type ArtifactRole,
  type ItemKind,
  type ItemStatus,
  type ItemTags,
  type LibraryItem,
  type ManifestRemoval,
  type VersionRef,
} from "@orvane/shared";
import type { Db } from "../database/database.ts";

export type ArtifactState = "pending" | "uploaded" | "committed" | "failed";
export type DerivationState = "pending" | "done" | "failed";

export interface ItemRow {
  id: string;
  seq: number;
  title: string;
  kind: ItemKind;
  summary: string | null;
  client_name: string | null;
  status: ItemStatus;
  tags: string;
  current_version_id: string | null;
  created_at: string;
  updated_at: string;
  /** The title reps last saw, null until the item is first published. */
  published_title: string | null;
  /** The catalogue revision at which anything a manifest shows of the item last changed. */
  changed_revision: number;
}

export interface VersionRow {
  id: string;
  item_id: string;
  version_no: number;
  changelog: string;
  published_at: string | null;
  created_at: string;
}

export interface ArtifactRow {
  id: string;
  seq: number;
  version_id: string;
  role: ArtifactRole;
  filename: string;
  mime: string;
  size_bytes: number;
  checksum_sha256: string;
  duration_ms: number | null;
  width: number | null;
  height: number | null;
  page_count: number | null;
  state: ArtifactState;
  error: string | null;
  derivation: DerivationState | null;
  derivation_error: string | null;
  created_at: string;
  committed_at: string | null;
}

/** A stored tag set is re-read through the shared rule, so an older row gains any new defaults. */
export function parseTags(text: string): ItemTags {
  const parsed = zItemTags.safeParse(JSON.parse(text));
  return parsed.success ? parsed.data : zItemTags.parse({ facets: {}, signals: {} });
}

export function toArtifactRef(row: ArtifactRow): ArtifactRef {
  return {
    id: row.id,
    role: row.role,
    filename: row.filename,
    mime: row.mime,
    sizeBytes: row.size_bytes,
    checksumSha256: row.checksum_sha256,
    durationMs: row.duration_ms,
    width: row.width,
    height: row.height,
    pageCount: row.page_count,
  };
}

export function itemRow(db: Db, id: string): Promise<ItemRow | undefined> {
  return db.get<ItemRow>("SELECT * FROM items WHERE id = ?", [id]);
}

export function versionRow(db: Db, id: string): Promise<VersionRow | undefined> {
  return db.get<VersionRow>("SELECT * FROM versions WHERE id = ?", [id]);
}

export function artifactRow(db: Db, id: string): Promise<ArtifactRow | undefined> {
  return db.get<ArtifactRow>("SELECT * FROM artifacts WHERE id = ?", [id]);
}

export async function versionArtifacts(db: Db, versionId: string, which: "committed" | "all"): Promise<ArtifactRow[]> {
  const rows = await db.all<ArtifactRow>("SELECT * FROM artifacts WHERE version_id = ? ORDER BY seq", [versionId]);
  return which === "all" ? rows : rows.filter((row) => row.state === "committed");
}

export async function toVersionRef(db: Db, row: VersionRow, isCurrent: boolean, which: "committed" | "all"): Promise<VersionRef> {
  return {
    id: row.id,
    versionNo: row.version_no,
    changelog: row.changelog,
    isCurrent,
    publishedAt: row.published_at,
    artifacts: (await versionArtifacts(db, row.id, which)).map(toArtifactRef),
  };
}

/**
 * The library item as reps and the manifest see it carries only committed files; the studio also
 * sees files whose upload never finished, so it can say why nothing plays.
 */
export async function toLibraryItem(db: Db, row: ItemRow, which: "committed" | "all"): Promise<LibraryItem> {
  const version = row.current_version_id ? await versionRow(db, row.current_version_id) : undefined;
  return {
    id: row.id,
    title: row.title,
    kind: row.kind,
    summary: row.summary,
    clientName: row.client_name,
    status: row.status,
    tags: parseTags(row.tags),
    currentVersion: version ? await toVersionRef(db, version, true, which) : null,
    updatedAt: row.updated_at,
  };
}

/**
 * The version opened after the current one and not yet published, if any: uploads go into it
 * while reps keep the current one.
 */
export async function openVersionRow(db: Db, item: ItemRow): Promise<VersionRow | undefined> {
  return db.get<VersionRow>(
    `SELECT * FROM versions WHERE item_id = ? AND version_no > COALESCE((SELECT version_no FROM versions WHERE id = ?), 0)
     ORDER BY version_no DESC LIMIT 1`,
    [item.id, item.current_version_id],
  );
}

export function allItemRows(db: Db): Promise<ItemRow[]> {
  return db.all<ItemRow>("SELECT * FROM items ORDER BY seq");
}

/** Every removal, oldest first; only those recorded after revision `after` and up to `upTo` when a range is given. */
export async function removals(db: Db, range?: { after: number; upTo: number }): Promise<ManifestRemoval[]> {
  const rows = await db.all<{ item_id: string; title: string; purged_at: string }>(
    range
      ? "SELECT item_id, title, purged_at FROM removals WHERE revision > ? AND revision <= ? ORDER BY seq"
      : "SELECT item_id, title, purged_at FROM removals ORDER BY seq",
    range ? [range.after, range.upTo] : [],
  );
  return rows.map((row) => ({ itemId: row.item_id, title: row.title, purgedAt: row.purged_at }));
}

export interface ItemQuery {
  take: number;
  status?: ItemStatus;
  kind?: ItemKind;
  /** Matched anywhere in the title or the client's name, whatever the case. */
  q?: string;
}

/** The studio's list, newest change first; removed items only when asked for by status. */
export async function findItems(db: Db, query: ItemQuery): Promise<{ total: number; rows: ItemRow[] }> {
  const conditions: string[] = [];
  const values: unknown[] = [];
  if (query.status) {
    conditions.push("status = ?");
    values.push(query.status);
  } else {
    conditions.push("status <> 'archived'");
  }
  if (query.kind) {
    conditions.push("kind = ?");
    values.push(query.kind);
  }
  if (query.q) {
    conditions.push("(lower(title) LIKE ? ESCAPE '\\' OR lower(client_name) LIKE ? ESCAPE '\\')");
    const pattern = `%${query.q.toLowerCase().replace(/[\\%_]/g, (c) => `\\${c}`)}%`;
    values.push(pattern, pattern);
  }
  const where = `WHERE ${conditions.join(" AND ")}`;
  const counted = await db.get<{ total: number }>(`SELECT COUNT(*) AS total FROM items ${where}`, values);
  const rows = await db.all<ItemRow>(`SELECT * FROM items ${where} ORDER BY updated_at DESC, seq DESC LIMIT ?`, [...values, query.take]);
  return { total: counted!.total, rows };
}

/** Files of every version and state, so the studio can tell an item with nothing uploaded yet. */
export async function itemArtifactCount(db: Db, itemId: string): Promise<number> {
  const row = await db.get<{ count: number }>("SELECT COUNT(*) AS count FROM artifacts a JOIN versions v ON v.id = a.version_id WHERE v.item_id = ?", [
    itemId,
  ]);
  return row!.count;
}

export interface WorkspaceRow {
  id: string;
  revision: number;
  last_publish_at: string | null;
  demo_seeded_at: string | null;
  /** The oldest revision a delta can be answered from: what changed before it was never recorded. */
  delta_floor: number;
}

export async function workspace(db: Db): Promise<WorkspaceRow> {
  const row = await db.get<WorkspaceRow>("SELECT * FROM workspace LIMIT 1");
  if (!row) throw new Error("the database has no workspace row; it is made when the server starts");
  return row;
}

export async function markDemoSeeded(db: Db, at: string): Promise<void> {
  await db.run("UPDATE workspace SET demo_seeded_at = ?", [at]);
}

/** Made once, by whichever process starts first on an empty database. */
export async function ensureWorkspace(db: Db, id: string): Promise<void> {
  await db.run("INSERT INTO workspace (id, revision) SELECT CAST(? AS TEXT), 0 WHERE NOT EXISTS (SELECT 1 FROM workspace) ON CONFLICT DO NOTHING", [id]);
}

/**
 * Counts upwards on every catalogue change a device could notice, and marks the item it changed
 * with the new revision, so a device holding an older revision is told what changed since.
 * Answers the new revision, which a removal is recorded at.
 */
export async function bumpRevision(db: Db, itemId: string): Promise<number> {
  const bumped = await db.get<{ revision: number }>("UPDATE workspace SET revision = revision + 1 RETURNING revision");
  const revision = bumped!.revision;
  await db.run("UPDATE items SET changed_revision = ? WHERE id = ?", [revision, itemId]);
  return revision;
}

/** Orders rows only, so two writers drawing the same number at once do no harm. */
export async function nextSeq(db: Db, table: "items" | "artifacts" | "removals"): Promise<number> {
  const row = await db.get<{ next: number }>(`SELECT COALESCE(MAX(seq), 0) + 1 AS next FROM ${table}`);
  return row!.next;
}
