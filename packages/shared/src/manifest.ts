import type {
  ArtifactRef,
  ArtifactRole,
  CatalogManifest,
  ItemKind,
  LibraryItem,
  ManifestDelta,
  ManifestItem,
  ManifestRemoval,
  Timestamp,
} from "./domain.ts";
import { Sha256 } from "./sha256.ts";

export const DECK_SECONDS_PER_PAGE = 30;
export const DECK_MAX_NOMINAL_MS = 600_000;
export const IMAGE_NOMINAL_MS = 60_000;
export const VIDEO_FALLBACK_MS = 180_000;
export const DECK_FALLBACK_PAGES = 12;

export type BuildManifestResult = CatalogManifest;

/** Hex digest of a text; a platform passes its own, faster one where it has it. */
export type TextDigest = (text: string) => string;

const portableSha256: TextDigest = (text) => new Sha256().update(utf8(text)).digestHex();

type Artifacts = readonly ArtifactRef[] | null | undefined;

/**
 * A video prefers its H.264 proxy because an HEVC or ProRes master can render black in one
 * desktop web view while looking perfect in another; a deck prefers its PDF rendition.
 */
const PRESENTATION_PREFERENCE: Readonly<Record<ItemKind, readonly ArtifactRole[]>> = {
  video: ["proxy", "rendition", "source"],
  deck: ["rendition", "source"],
  image: ["source", "rendition"],
};

function firstOfRole(artifacts: Artifacts, role: ArtifactRole): ArtifactRef | null {
  return (artifacts ?? []).find((artifact) => artifact.role === role) ?? null;
}

export function pickPresentationArtifact(kind: ItemKind, artifacts: Artifacts): ArtifactRef | null {
  for (const role of PRESENTATION_PREFERENCE[kind] ?? []) {
    const found = firstOfRole(artifacts, role);
    if (found) return found;
  }
  return null;
}

export function pickThumbnailArtifact(artifacts: Artifacts): ArtifactRef | null {
  return firstOfRole(artifacts, "thumbnail") ?? firstOfRole(artifacts, "poster");
}

function positive(value: number | null | undefined): value is number {
  return typeof value === "number" && Number.isFinite(value) && value > 0;
}

/** Used only for meeting time budgets, so a guess per kind beats no figure at all. */
export function nominalRuntimeMs(kind: ItemKind, durationMs: number | null, pageCount: number | null): number {
  if (kind === "video") return positive(durationMs) ? Math.round(durationMs) : VIDEO_FALLBACK_MS;
  if (kind === "deck") {
    const pages = positive(pageCount) ? pageCount : DECK_FALLBACK_PAGES;
    return Math.round(Math.min(pages * DECK_SECONDS_PER_PAGE * 1000, DECK_MAX_NOMINAL_MS));
  }
  return IMAGE_NOMINAL_MS;
}

/** Items without a playable file stay out entirely, so reps never see a tile that cannot play. */
export function toManifestItem(item: LibraryItem): ManifestItem | null {
  const version = item.currentVersion;
  if (!version) return null;
  const presented = pickPresentationArtifact(item.kind, version.artifacts);
  if (!presented) return null;
  const gridImage = pickThumbnailArtifact(version.artifacts);
  const durationMs = presented.durationMs ?? firstOfRole(version.artifacts, "source")?.durationMs ?? null;
  return {
    itemId: item.id,
    title: item.title,
    kind: item.kind,
    summary: item.summary,
    clientName: item.clientName,
    status: item.status,
    currentVersionId: version.id,
    versionNo: version.versionNo,
    changelog: version.changelog,
    publishedAt: version.publishedAt,
    updatedAt: item.updatedAt,
    tags: item.tags,
    artifacts: version.artifacts,
    presentationArtifactId: presented.id,
    payloadBytes: presented.sizeBytes + (gridImage?.sizeBytes ?? 0),
    runtimeMs: nominalRuntimeMs(item.kind, durationMs, presented.pageCount),
  };
}

export function buildCatalogManifest(
  workspaceId: string,
  revision: number,
  items: readonly LibraryItem[],
  generatedAt: Timestamp = new Date().toISOString(),
  removed: readonly ManifestRemoval[] = [],
  digest: TextDigest = portableSha256,
): BuildManifestResult {
  const projected: ManifestItem[] = [];
  for (const item of items) {
    if (item.status !== "published") continue;
    const manifestItem = toManifestItem(item);
    if (manifestItem) projected.push(manifestItem);
  }
  return {
    revision,
    generatedAt,
    workspaceId,
    contentHash: contentHash(projected, removed, digest),
    items: projected,
    removed: [...removed],
  };
}

/**
 * The whole manifest a delta leads to from the one held, or null when the delta does not start
 * from it or does not add up; the caller then reads the whole manifest. Unchanged items are
 * carried over as they are, unchecked and unwalked beyond one pass.
 */
export function applyManifestDelta(held: CatalogManifest, delta: ManifestDelta): CatalogManifest | null {
  if (held.workspaceId !== delta.workspaceId || held.revision !== delta.since) return null;
  // The same catalogue stays the same record, so nothing derived from it is worked out again.
  const unchanged = delta.changed.length === 0 && delta.unlisted.length === 0 && delta.removed.length === 0;
  if (unchanged && delta.revision === held.revision && delta.contentHash === held.contentHash) return held;
  if (held.removed.length + delta.removed.length !== delta.removedCount) return null;
  const replaced = new Set(delta.unlisted);
  for (const { item } of delta.changed) replaced.add(item.itemId);
  const kept = held.items.filter((item) => !replaced.has(item.itemId));
  if (kept.length + delta.changed.length !== delta.itemCount) return null;

  const items = new Array<ManifestItem | undefined>(delta.itemCount);
  for (const { at, item } of delta.changed) {
    if (at >= delta.itemCount || items[at] !== undefined) return null;
    items[at] = item;
  }
  let next = 0;
  for (let at = 0; at < items.length; at += 1) {
    if (items[at] === undefined) items[at] = kept[next++];
  }
  return {
    revision: delta.revision,
    generatedAt: delta.generatedAt,
    workspaceId: delta.workspaceId,
    contentHash: delta.contentHash,
    items: items as ManifestItem[],
    removed: [...held.removed, ...delta.removed],
  };
}

/**
 * Only what a rep can see goes into the hash (not the revision or the build time), so a
 * publish that changes nothing visible forces no re-sync. Keys are sorted so that equal
 * content hashes equally whatever order a database handed the fields over in. Each item is
 * digested on its own and the catalogue over those digests, so a server that keeps the digests
 * of unchanged items hashes a changed catalogue without reading all of it again.
 */
export function contentHash(items: readonly ManifestItem[], removed: readonly ManifestRemoval[] = [], digest: TextDigest = portableSha256): string {
  return contentHashOfDigests(
    items.map((item) => itemDigest(item, digest)),
    removed,
    digest,
  );
}

/** One item's share of the content hash. */
export function itemDigest(item: ManifestItem, digest: TextDigest = portableSha256): string {
  return digest(canonicalJson(item));
}

/** The content hash from the items' digests, in the manifest's order. */
export function contentHashOfDigests(itemDigests: readonly string[], removed: readonly ManifestRemoval[], digest: TextDigest = portableSha256): string {
  // The canonical form of `{ items, removed }`, written out: a list of texts is its own canonical
  // form, and walking tens of thousands of digests one by one is most of a large catalogue's hash.
  return digest(`{"items":${JSON.stringify(itemDigests)},"removed":${canonicalJson(removed)}}`);
}

function canonicalJson(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map((entry) => canonicalJson(entry ?? null)).join(",")}]`;
  if (value !== null && typeof value === "object") {
    const fields = Object.entries(value)
      .filter(([, field]) => field !== undefined)
      .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
      .map(([key, field]) => `${JSON.stringify(key)}:${canonicalJson(field)}`);
    return `{${fields.join(",")}}`;
  }
  return JSON.stringify(value) ?? "null";
}

/** The package compiles without DOM or Node libraries, so it carries its own encoder. */
function utf8(text: string): Uint8Array {
  const bytes = new Uint8Array(text.length * 3);
  let length = 0;
  for (let i = 0; i < text.length; i += 1) {
    let code = text.charCodeAt(i);
    if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) {
      const low = text.charCodeAt(i + 1);
      if (low >= 0xdc00 && low <= 0xdfff) {
        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
        i += 1;
      }
    }
    if (code >= 0xd800 && code <= 0xdfff) code = 0xfffd;
    if (code < 0x80) {
      bytes[length++] = code;
    } else if (code < 0x800) {
      bytes[length++] = 0xc0 | (code >> 6);
      bytes[length++] = 0x80 | (code & 0x3f);
    } else if (code < 0x10000) {
      bytes[length++] = 0xe0 | (code >> 12);
      bytes[length++] = 0x80 | ((code >> 6) & 0x3f);
      bytes[length++] = 0x80 | (code & 0x3f);
    } else {
      bytes[length++] = 0xf0 | (code >> 18);
      bytes[length++] = 0x80 | ((code >> 12) & 0x3f);
      bytes[length++] = 0x80 | ((code >> 6) & 0x3f);
      bytes[length++] = 0x80 | (code & 0x3f);
    }
  }
  return bytes.subarray(0, length);
}
