import { createHash } from "node:crypto";
import { promisify } from "node:util";
import { gzip } from "node:zlib";
import { buildCatalogManifest, type CatalogManifest, type LibraryItem } from "@orvane/shared";
import { isoAt } from "../iso-time.ts";
import type { Db } from "../database/database.ts";
import { parseTags, removals, toArtifactRef, workspace, type ArtifactRow, type ItemRow } from "./catalog-store.ts";

const gzipAsync = promisify(gzip);

export interface ManifestSnapshot {
  manifest: CatalogManifest;
  /** The manifest as sent, serialised once. */
  json: Buffer;
  etag: string;
  gzipped: Promise<Buffer> | null;
}

type PublishedRow = ItemRow & {
  v_version_no: number;
  v_changelog: string;
  v_published_at: string | null;
  a_id: string | null;
  a_seq: number | null;
  a_role: ArtifactRow["role"] | null;
  a_filename: string | null;
  a_mime: string | null;
  a_size_bytes: number | null;
  a_checksum_sha256: string | null;
  a_duration_ms: number | null;
  a_width: number | null;
  a_height: number | null;
  a_page_count: number | null;
};

/** Published items with their current version and its committed files, in one query. */
async function publishedItems(db: Db): Promise<LibraryItem[]> {
  const rows = await db.all<PublishedRow>(
    `SELECT i.*, v.version_no AS v_version_no, v.changelog AS v_changelog, v.published_at AS v_published_at,
              a.id AS a_id, a.seq AS a_seq, a.role AS a_role, a.filename AS a_filename, a.mime AS a_mime,
              a.size_bytes AS a_size_bytes, a.checksum_sha256 AS a_checksum_sha256, a.duration_ms AS a_duration_ms,
              a.width AS a_width, a.height AS a_height, a.page_count AS a_page_count
       FROM items i
       JOIN versions v ON v.id = i.current_version_id
       LEFT JOIN artifacts a ON a.version_id = v.id AND a.state = 'committed'
       WHERE i.status = 'published'
       ORDER BY i.seq, a.seq`,
  );
  const items: LibraryItem[] = [];
  for (const row of rows) {
    let last = items[items.length - 1];
    if (last?.id !== row.id) {
      last = {
        id: row.id,
        title: row.title,
        kind: row.kind,
        summary: row.summary,
        clientName: row.client_name,
        status: row.status,
        tags: parseTags(row.tags),
        currentVersion: {
          id: row.current_version_id as string,
          versionNo: row.v_version_no,
          changelog: row.v_changelog,
          isCurrent: true,
          publishedAt: row.v_published_at,
          artifacts: [],
        },
        updatedAt: row.updated_at,
      };
      items.push(last);
    }
    if (row.a_id !== null) {
      last.currentVersion!.artifacts.push(
        toArtifactRef({
          id: row.a_id,
          role: row.a_role!,
          filename: row.a_filename!,
          mime: row.a_mime!,
          size_bytes: row.a_size_bytes!,
          checksum_sha256: row.a_checksum_sha256!,
          duration_ms: row.a_duration_ms,
          width: row.a_width,
          height: row.a_height,
          page_count: row.a_page_count,
        } as ArtifactRow),
      );
    }
  }
  return items;
}

const sha256Hex = (text: string) => createHash("sha256").update(text).digest("hex");

export async function buildManifest(db: Db, generatedAt: string): Promise<CatalogManifest> {
  const { id, revision } = await workspace(db);
  return buildCatalogManifest(id, revision, await publishedItems(db), generatedAt, await removals(db), sha256Hex);
}

/**
 * The manifest changes only when the catalogue revision does, so it is built, serialised and
 * compressed once per revision, and every device that holds it is answered 304.
 */
export class ManifestCache {
  /** The snapshot of one revision, or its build while it runs: a hundred reps asking at once wait for one build. */
  private held: { key: string; snapshot: Promise<ManifestSnapshot> } | null = null;

  constructor(
    private readonly db: Db,
    private readonly now: () => number,
  ) {}

  async current(): Promise<ManifestSnapshot> {
    const { id, revision } = await workspace(this.db);
    const key = `${id}.${revision}`;
    if (this.held?.key !== key) {
      const snapshot = this.build();
      this.held = { key, snapshot };
      // A build that failed is not kept: the next request tries again.
      snapshot.catch(() => {
        if (this.held?.snapshot === snapshot) this.held = null;
      });
    }
    return this.held.snapshot;
  }

  private async build(): Promise<ManifestSnapshot> {
    const manifest = await buildManifest(this.db, isoAt(this.now()));
    return {
      manifest,
      json: Buffer.from(JSON.stringify(manifest)),
      etag: `W/"${manifest.workspaceId}.${manifest.revision}"`,
      gzipped: null,
    };
  }

  gzipped(snapshot: ManifestSnapshot): Promise<Buffer> {
    snapshot.gzipped ??= gzipAsync(snapshot.json);
    return snapshot.gzipped;
  }
}

/** Whether an `If-None-Match` header names this entity tag (weak comparison, as for GET). */
export function matchesEntityTag(header: string | undefined, etag: string): boolean {
  if (!header) return false;
  const opaque = (tag: string) => tag.trim().replace(/^W\//, "");
  return header.split(",").some((tag) => tag.trim() === "*" || opaque(tag) === opaque(etag));
}

/** Whether the client takes gzip: named with a quality above zero, or through `*`. */
export function acceptsGzip(header: string | undefined): boolean {
  if (!header) return false;
  return header.split(",").some((entry) => {
    const [coding, ...params] = entry.trim().toLowerCase().split(";");
    if (coding !== "gzip" && coding !== "*") return false;
    const quality = params.map((param) => /^\s*q=([\d.]+)\s*$/.exec(param)?.[1]).find((value) => value !== undefined);
    return quality === undefined || Number(quality) > 0;
  });
}
