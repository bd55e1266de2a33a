import {
  emptyLocalState,
  zItemTags,
  type ArtifactRef,
  type ArtifactRole,
  type CatalogManifest,
  type ItemKind,
  type LibraryItem,
  type LocalLibraryState,
  type LocalVersionState,
  type ManifestItem,
} from "../src/index.ts";

export const MB = 1024 * 1024;

export function artifact(role: ArtifactRole, overrides: Partial<ArtifactRef> = {}): ArtifactRef {
  return {
    id: `${role}-1`,
    role,
    filename: `${role}.bin`,
    mime: "application/octet-stream",
    sizeBytes: 100,
    checksumSha256: "0".repeat(64),
    durationMs: null,
    width: null,
    height: null,
    pageCount: null,
    ...overrides,
  };
}

export function libraryItem(kind: ItemKind, artifacts: ArtifactRef[], overrides: Partial<LibraryItem> = {}): LibraryItem {
  return {
    id: "item-1",
    title: "Harbour tour",
    kind,
    summary: null,
    clientName: null,
    status: "published",
    tags: zItemTags.parse({ facets: {}, signals: {} }),
    currentVersion: {
      id: "version-1",
      versionNo: 1,
      changelog: "First cut",
      isCurrent: true,
      publishedAt: "2026-03-01T09:00:00.000Z",
      artifacts,
    },
    updatedAt: "2026-03-01T09:00:00.000Z",
    ...overrides,
  };
}

/** A published manifest item whose presentation file is `sizeBytes` long. */
export function manifestItem(itemId: string, overrides: Partial<ManifestItem> = {}, sizeBytes = MB): ManifestItem {
  const presented = artifact("proxy", { id: `${itemId}-proxy`, sizeBytes, filename: `${itemId}.mp4`, mime: "video/mp4" });
  return {
    itemId,
    title: `Item ${itemId}`,
    kind: "video",
    summary: null,
    clientName: null,
    status: "published",
    currentVersionId: `${itemId}-v2`,
    versionNo: 2,
    changelog: "Recut",
    publishedAt: null,
    updatedAt: "2026-03-01T09:00:00.000Z",
    tags: zItemTags.parse({ facets: {}, signals: {} }),
    artifacts: [presented],
    presentationArtifactId: presented.id,
    payloadBytes: sizeBytes,
    runtimeMs: 60_000,
    ...overrides,
  };
}

export function manifest(items: ManifestItem[], overrides: Partial<CatalogManifest> = {}): CatalogManifest {
  return {
    revision: 7,
    generatedAt: "2026-03-01T09:00:00.000Z",
    workspaceId: "ws-1",
    contentHash: "hash-remote",
    items,
    removed: [],
    ...overrides,
  };
}

export function localState(
  versions: Record<string, LocalVersionState> = {},
  overrides: Partial<LocalLibraryState> = {},
): LocalLibraryState {
  return { ...emptyLocalState(), versions, ...overrides };
}

/** The device holds the item's current version, ready to present. */
export const ready = (item: ManifestItem): LocalVersionState => ({ versionId: item.currentVersionId, state: "ready" });
/** The device holds an older version of the item. */
export const stale = (item: ManifestItem): LocalVersionState => ({ versionId: `${item.itemId}-v1`, state: "ready" });
