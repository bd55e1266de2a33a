import { createHash } from "node:crypto";
import { promisify } from "node:util";
import { gzip } from "node:zlib";
import {
  contentHashOfDigests,
  itemDigest,
  toManifestItem,
  type CatalogManifest,
  type LibraryItem,
  type ManifestDelta,
  type ManifestItem,
  type ManifestRemoval,
} from "@orvane/shared";
import { isoAt } from "../iso-time.ts";
import type { Db } from "../database/database.ts";
import { parseTags, removals, toArtifactRef, workspace, type ArtifactRow, type ItemRow } from "./catalog-store.ts";

const gzipAsync = promisify(gzip);

export interface ManifestSnapshot {
  manifest: CatalogManifest;
  etag: string;
  /** Revisions before this one cannot be answered with a delta. */
  deltaFloor: number;
  /** Each listed item's order in the catalogue and share of the content hash, beside `manifest.items`. */
  seqs: number[];
  digests: string[];
  /** Where each listed item stands in `manifest.items`. */
  places: Map<string, number>;
  /** The manifest as sent, serialised once and only when a whole manifest is asked for. */
  json: Buffer | null;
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

interface SequencedItem {
  seq: number;
  item: LibraryItem;
}

/**
 * Published items with their current version and its committed files, in one query; only those
 * changed after `after` when it is given.
 */
async function publishedItems(db: Db, after?: number): Promise<SequencedItem[]> {
  const rows = await db.all<PublishedRow>(
    `SELECT i.*, v.version_no AS v_version_no, v.changelog AS v_changelog, v.published_at AS v_published_at,
              a.id AS a_id, a.seq AS a_seq, a.role AS a_role, a.filename AS a_filename, a.mime AS a_mime,
              a.size_bytes AS a_size_bytes, a.checksum_sha256 AS a_checksum_sha256, a.duration_ms AS a_duration_ms,
              a.width AS a_width, a.height AS a_height, a.page_count AS a_page_count
       FROM items i
       JOIN versions v ON v.id = i.current_version_id
       LEFT JOIN artifacts a ON a.version_id = v.id AND a.state = 'committed'
       WHERE i.status = 'published' AND i.changed_revision > ?
       ORDER BY i.seq, a.seq`,
    [after ?? -1],
  );
  const items: SequencedItem[] = [];
  for (const row of rows) {
    let last = items[items.length - 1]?.item;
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
      items.push({ seq: row.seq, item: last });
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

interface Listed {
  seqs: number[];
  items: ManifestItem[];
  digests: string[];
}

function project(rows: readonly SequencedItem[]): Listed {
  const listed: Listed = { seqs: [], items: [], digests: [] };
  for (const { seq, item } of rows) {
    // Published items only reach here; one with nothing playable is kept from reps.
    const projected = toManifestItem(item);
    if (!projected) continue;
    listed.seqs.push(seq);
    listed.items.push(projected);
    listed.digests.push(itemDigest(projected, sha256Hex));
  }
  return listed;
}

/** `held` without the items in `gone`, with `fresh` merged in by catalogue order; both lists are in that order. */
function merge(held: Listed, gone: ReadonlySet<string>, fresh: Listed): Listed {
  const merged: Listed = { seqs: [], items: [], digests: [] };
  const take = (from: Listed, at: number) => {
    merged.seqs.push(from.seqs[at]!);
    merged.items.push(from.items[at]!);
    merged.digests.push(from.digests[at]!);
  };
  let next = 0;
  for (let at = 0; at < held.items.length; at += 1) {
    if (gone.has(held.items[at]!.itemId)) continue;
    while (next < fresh.items.length && fresh.seqs[next]! < held.seqs[at]!) take(fresh, next++);
    take(held, at);
  }
  while (next < fresh.items.length) take(fresh, next++);
  return merged;
}

/**
 * The usual change (a title, tags, a new version) lists the same items as before, each in its
 * place: the lists are then copied with the fresh items put over the old, and the places kept.
 * Null when an item entered or left the list.
 */
function replacedInPlace(held: Listed, places: ReadonlyMap<string, number>, gone: ReadonlySet<string>, fresh: Listed): Listed | null {
  let listedGone = 0;
  for (const itemId of gone) if (places.has(itemId)) listedGone += 1;
  if (listedGone !== fresh.items.length || !fresh.items.every((item) => places.has(item.itemId))) return null;
  const replaced: Listed = { seqs: held.seqs, items: held.items.slice(), digests: held.digests.slice() };
  for (const [index, item] of fresh.items.entries()) {
    const at = places.get(item.itemId)!;
    replaced.items[at] = item;
    replaced.digests[at] = fresh.digests[index]!;
  }
  return replaced;
}

function snapshotOf(
  id: string,
  revision: number,
  deltaFloor: number,
  generatedAt: string,
  listed: Listed,
  removed: ManifestRemoval[],
  places = new Map(listed.items.map((item, at) => [item.itemId, at])),
): ManifestSnapshot {
  return {
    manifest: {
      revision,
      generatedAt,
      workspaceId: id,
      contentHash: contentHashOfDigests(listed.digests, removed, sha256Hex),
      items: listed.items,
      removed,
    },
    etag: `W/"${id}.${revision}"`,
    deltaFloor,
    seqs: listed.seqs,
    digests: listed.digests,
    places,
    json: null,
    gzipped: null,
  };
}

/**
 * The manifest changes only when the catalogue revision does, so it is built once per revision,
 * and every device that holds it is answered 304. A new revision is built from the one before by
 * reading again only the items changed since, so a change costs the same in a large catalogue as
 * in a small one; the whole catalogue is read only when nothing usable is held.
 */
export class ManifestCache {
  /** The snapshot of one revision, or its build while it runs: a hundred reps asking at once wait for one build. */
  private held: { key: string; snapshot: Promise<ManifestSnapshot> } | null = null;

  constructor(
    private readonly db: Db,
    private readonly now: () => number,
  ) {}

  async current(): Promise<ManifestSnapshot> {
    const { id, revision, delta_floor } = await workspace(this.db);
    const key = `${id}.${revision}`;
    if (this.held?.key !== key) {
      const previous = this.held?.snapshot;
      const snapshot = this.build(id, revision, delta_floor, previous);
      this.held = { key, snapshot };
      // A build that failed is not kept: the next request tries again.
      snapshot.catch(() => {
        if (this.held?.snapshot === snapshot) this.held = null;
      });
    }
    return this.held.snapshot;
  }

  private async build(id: string, revision: number, deltaFloor: number, previous: Promise<ManifestSnapshot> | undefined): Promise<ManifestSnapshot> {
    const generatedAt = isoAt(this.now());
    const before = await previous?.catch(() => undefined);
    const from = before?.manifest;
    if (!before || !from || from.workspaceId !== id || from.revision > revision || from.revision < deltaFloor) {
      return snapshotOf(id, revision, deltaFloor, generatedAt, project(await publishedItems(this.db)), await removals(this.db));
    }
    const changed = await changedItemIds(this.db, from.revision);
    // A removal is counted once, at its own revision, even when it landed after this build began.
    const removedSince = await removals(this.db, { after: from.revision, upTo: revision });
    const gone = new Set([...changed, ...removedSince.map((removal) => removal.itemId)]);
    const fresh = project(await publishedItems(this.db, from.revision));
    const removed = [...from.removed, ...removedSince];
    const held: Listed = { seqs: before.seqs, items: from.items, digests: before.digests };
    const replaced = replacedInPlace(held, before.places, gone, fresh);
    if (replaced) return snapshotOf(id, revision, deltaFloor, generatedAt, replaced, removed, before.places);
    return snapshotOf(id, revision, deltaFloor, generatedAt, merge(held, gone, fresh), removed);
  }

  /**
   * What changed after `since` in the workspace `workspaceId`, or null when only the whole
   * manifest answers: another workspace (a rebuilt catalogue), or a revision this server cannot
   * account for.
   */
  async delta(snapshot: ManifestSnapshot, since: number, workspaceId: string): Promise<ManifestDelta | null> {
    const { manifest } = snapshot;
    if (workspaceId !== manifest.workspaceId || since < snapshot.deltaFloor || since > manifest.revision) return null;
    const removed = await removals(this.db, { after: since, upTo: manifest.revision });
    const changed: ManifestDelta["changed"] = [];
    const unlisted = removed.map((removal) => removal.itemId);
    for (const itemId of await changedItemIds(this.db, since)) {
      const at = snapshot.places.get(itemId);
      if (at === undefined) unlisted.push(itemId);
      else changed.push({ at, item: manifest.items[at]! });
    }
    changed.sort((a, b) => a.at - b.at);
    return {
      since,
      revision: manifest.revision,
      generatedAt: manifest.generatedAt,
      workspaceId: manifest.workspaceId,
      contentHash: manifest.contentHash,
      itemCount: manifest.items.length,
      removedCount: manifest.removed.length,
      changed,
      unlisted,
      removed,
    };
  }

  json(snapshot: ManifestSnapshot): Buffer {
    snapshot.json ??= Buffer.from(JSON.stringify(snapshot.manifest));
    return snapshot.json;
  }

  gzipped(snapshot: ManifestSnapshot): Promise<Buffer> {
    snapshot.gzipped ??= gzipAsync(this.json(snapshot));
    return snapshot.gzipped;
  }
}

async function changedItemIds(db: Db, after: number): Promise<string[]> {
  return (await db.all<{ id: string }>("SELECT id FROM items WHERE changed_revision > ?", [after])).map((row) => row.id);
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
