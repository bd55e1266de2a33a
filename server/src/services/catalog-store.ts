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
import type { Db } from "../db.ts";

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

export function itemRow(db: Db, id: string): ItemRow | undefined {
  return db.prepare("SELECT * FROM items WHERE id = ?").get(id) as ItemRow | undefined;
}

export function versionRow(db: Db, id: string): VersionRow | undefined {
  return db.prepare("SELECT * FROM versions WHERE id = ?").get(id) as VersionRow | undefined;
}

export function artifactRow(db: Db, id: string): ArtifactRow | undefined {
  return db.prepare("SELECT * FROM artifacts WHERE id = ?").get(id) as ArtifactRow | undefined;
}

export function versionArtifacts(db: Db, versionId: string, which: "committed" | "all"): ArtifactRow[] {
  const rows = db.prepare("SELECT * FROM artifacts WHERE version_id = ? ORDER BY seq").all(versionId) as ArtifactRow[];
  return which === "all" ? rows : rows.filter((row) => row.state === "committed");
}

export function toVersionRef(db: Db, row: VersionRow, isCurrent: boolean, which: "committed" | "all"): VersionRef {
  return {
    id: row.id,
    versionNo: row.version_no,
    changelog: row.changelog,
    isCurrent,
    publishedAt: row.published_at,
    artifacts: versionArtifacts(db, row.id, which).map(toArtifactRef),
  };
}

/**
 * The library item as reps and the manifest see it carries only committed files; the studio also
 * sees files whose upload never finished, so it can say why nothing plays.
 */
export function toLibraryItem(db: Db, row: ItemRow, which: "committed" | "all"): LibraryItem {
  const version = row.current_version_id ? versionRow(db, row.current_version_id) : undefined;
  return {
    id: row.id,
    title: row.title,
    kind: row.kind,
    summary: row.summary,
    clientName: row.client_name,
    status: row.status,
    tags: parseTags(row.tags),
    currentVersion: version ? toVersionRef(db, version, true, which) : null,
    updatedAt: row.updated_at,
  };
}

export function allItemRows(db: Db): ItemRow[] {
  return db.prepare("SELECT * FROM items ORDER BY seq").all() as ItemRow[];
}

export function removals(db: Db): ManifestRemoval[] {
  return (db.prepare("SELECT item_id, title, purged_at FROM removals ORDER BY seq").all() as {
    item_id: string;
    title: string;
    purged_at: string;
  }[]).map((row) => ({ itemId: row.item_id, title: row.title, purgedAt: row.purged_at }));
}

export interface WorkspaceRow {
  id: string;
  revision: number;
  last_publish_at: string | null;
  demo_seeded_at: string | null;
}

export function workspace(db: Db): WorkspaceRow {
  return db.prepare("SELECT * FROM workspace LIMIT 1").get() as WorkspaceRow;
}

/** Counts upwards on every catalogue change a device could notice; it only orders manifests. */
export function bumpRevision(db: Db): void {
  db.prepare("UPDATE workspace SET revision = revision + 1").run();
}

export function nextSeq(db: Db, table: "items" | "artifacts" | "removals"): number {
  const row = db.prepare(`SELECT COALESCE(MAX(seq), 0) + 1 AS next FROM ${table}`).get() as { next: number };
  return row.next;
}
