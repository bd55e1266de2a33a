import type { StudioBoard, StudioItem } from "../../../state/store/studio.ts";

/** An empty board; tests fill in what they are about. */
export function board(overrides: Partial<StudioBoard> = {}): StudioBoard {
  return {
    revision: 7,
    counts: { total: 0, published: 0, draft: 0, archived: 0, superseded: 0 },
    missingSignals: [],
    unplayable: [],
    processing: { pending: 0, uploaded: 0, failed: 0, derivationFailed: 0 },
    derivationsInFlight: [],
    pendingUploads: [],
    failedArtifacts: [],
    mostShown: [],
    lastPublishAt: null,
    ...overrides,
  };
}

export function unjudged(count: number): StudioBoard["missingSignals"] {
  return Array.from({ length: count }, (_, n) => ({ id: `item-${n + 1}`, title: `Item ${n + 1}`, kind: "video" as const }));
}

export function studioItem(shape: Partial<StudioItem> & { id: string }): StudioItem {
  return {
    title: shape.id,
    kind: "video",
    status: "published",
    clientName: null,
    summary: null,
    versionNo: 1,
    hasMedia: true,
    coverUrl: null,
    versionId: `${shape.id}-v1`,
    presentationArtifactId: `${shape.id}-file`,
    updatedAt: "2026-01-01T00:00:00.000Z",
    ...shape,
  };
}
