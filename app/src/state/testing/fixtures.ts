import type { ArtifactRef, CatalogManifest, ManifestItem } from "@orvane/shared";
import type { StoredBlob } from "../../platform/types.ts";

/** Smallest catalogue records that satisfy the types; tests override what they are about. */
export interface ItemShape {
  id: string;
  title?: string;
  kind?: ManifestItem["kind"];
  version?: string;
  summary?: string | null;
  clientName?: string | null;
  status?: ManifestItem["status"];
  bytes?: number;
  runtimeMs?: number;
  crowdPleaser?: number | null;
  dealCloser?: number | null;
  sectors?: string[];
  serviceLines?: string[];
  regions?: string[];
  audienceFit?: ManifestItem["tags"]["signals"]["audienceFit"];
  thumbnail?: boolean;
}

export function artifact(id: string, role: ArtifactRef["role"], sizeBytes: number, mime = "video/mp4"): ArtifactRef {
  return {
    id,
    role,
    filename: `${id}.bin`,
    mime,
    sizeBytes,
    checksumSha256: "0".repeat(64),
    durationMs: null,
    width: null,
    height: null,
    pageCount: null,
  };
}

export function item(shape: ItemShape): ManifestItem {
  const version = shape.version ?? `${shape.id}-v1`;
  const bytes = shape.bytes ?? 1000;
  const artifacts = [artifact(`${version}-file`, "source", bytes)];
  if (shape.thumbnail) artifacts.push(artifact(`${version}-thumb`, "thumbnail", 10, "image/jpeg"));
  return {
    itemId: shape.id,
    title: shape.title ?? shape.id,
    kind: shape.kind ?? "video",
    summary: shape.summary ?? null,
    clientName: shape.clientName ?? null,
    status: shape.status ?? "published",
    currentVersionId: version,
    versionNo: 1,
    changelog: "First cut",
    publishedAt: "2026-01-01T00:00:00.000Z",
    updatedAt: "2026-01-01T00:00:00.000Z",
    tags: {
      facets: {
        sectors: shape.sectors ?? [],
        serviceLines: shape.serviceLines ?? [],
        regions: shape.regions ?? [],
        deliveryTypes: [],
        projectScales: [],
        clientTypes: [],
        years: [],
      },
      signals: {
        crowdPleaser: shape.crowdPleaser ?? null,
        dealCloser: shape.dealCloser ?? null,
        wowFactor: null,
        technicalDepth: null,
        audienceFit: shape.audienceFit ?? [],
        answersObjection: [],
        budgetBand: [],
        showWhen: null,
        avoidWhen: null,
      },
    },
    artifacts,
    presentationArtifactId: `${version}-file`,
    payloadBytes: bytes + (shape.thumbnail ? 10 : 0),
    runtimeMs: shape.runtimeMs ?? 10_000,
  };
}

export function manifest(items: ManifestItem[], extra: Partial<CatalogManifest> = {}): CatalogManifest {
  return {
    revision: 1,
    generatedAt: "2026-01-01T00:00:00.000Z",
    workspaceId: "ws",
    contentHash: `hash-${items.map((entry) => entry.currentVersionId).join(",")}`,
    items,
    removed: [],
    ...extra,
  };
}

export function blob(itemId: string, versionId = `${itemId}-v1`): StoredBlob {
  return {
    itemId,
    versionId,
    artifactId: `${versionId}-file`,
    handle: `/blobs/${itemId}-${versionId}-${versionId}-file.bin`,
    sizeBytes: 1000,
    checksumSha256: "0".repeat(64),
    mime: "video/mp4",
    filename: `${itemId}.mp4`,
    verifiedAt: "1767225600",
  };
}
