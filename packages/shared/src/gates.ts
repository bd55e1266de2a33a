import {
  localVersionOf,
  type LocalLibraryState,
  type ManifestItem,
  type ReceivedManifest,
  type Timestamp,
} from "./domain.ts";

export type CatalogGateReason = "up-to-date" | "no-local-catalog" | "content-changed";

export interface CatalogGateResult {
  synced: boolean;
  localContentHash: string | null;
  remoteContentHash: string;
  remoteRevision: number;
  /** Informational only: hashes, not revisions, decide whether a device is in step. */
  revisionsBehind: number;
  reason: CatalogGateReason;
  message: string;
}

export type Playability = "ready" | "stale" | "absent" | "unpublished";

export interface LibraryHealth {
  totalCount: number;
  ready: number;
  stale: number;
  absent: number;
  playableCount: number;
  outdatedCount: number;
  staleItemIds: string[];
  bytesRemaining: number;
}

export type GateSeverity = "ok" | "info" | "warn" | "critical";

export interface BinaryGateResult {
  canPresent: boolean;
  severity: GateSeverity;
  message: string;
  outdatedCount: number;
}

type GateManifest = Pick<ReceivedManifest, "contentHash" | "revision">;

function wholeOrZero(value: number): number {
  return Number.isFinite(value) ? value : 0;
}

/** "item" or "items": the plural s appears exactly when the count is not 1. */
export function plural(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? "" : "s"}`;
}

export function evaluateCatalogGate(manifest: GateManifest, local: LocalLibraryState): CatalogGateResult {
  const localHash = local.catalogContentHash ?? null;
  const common = {
    localContentHash: localHash,
    remoteContentHash: manifest.contentHash,
    remoteRevision: manifest.revision,
  };
  if (localHash === null) {
    return {
      ...common,
      synced: false,
      revisionsBehind: Math.max(0, wholeOrZero(manifest.revision)),
      reason: "no-local-catalog",
      message: "This device has no catalog yet. Syncing the portfolio before you can present.",
    };
  }
  // A rebuilt workspace can start its revisions lower than what the device holds.
  const revisionsBehind = Math.max(0, wholeOrZero(manifest.revision - local.catalogRevision));
  if (localHash !== manifest.contentHash) {
    return {
      ...common,
      synced: false,
      revisionsBehind,
      reason: "content-changed",
      message: "The portfolio has changed. Syncing the latest catalog before you can present.",
    };
  }
  return { ...common, synced: true, revisionsBehind, reason: "up-to-date", message: "Portfolio catalog is up to date." };
}

export function applyCatalogSync(
  local: LocalLibraryState,
  manifest: GateManifest,
  syncedAt: Timestamp = new Date().toISOString(),
): LocalLibraryState {
  return { ...local, catalogContentHash: manifest.contentHash, catalogRevision: manifest.revision, lastSyncAt: syncedAt };
}

/**
 * A copy of another version is stale whatever its record says: it still presents, badged,
 * because stale but visible beats current but blocked.
 */
export function resolvePlayability(item: ManifestItem, local: LocalLibraryState): Playability {
  if (item.status !== "published") return "unpublished";
  const held = localVersionOf(local, item.itemId);
  if (!held) return "absent";
  if (held.versionId !== item.currentVersionId) return "stale";
  return held.state === "ready" ? "ready" : "absent";
}

export function assessLibraryHealth(manifest: Pick<ReceivedManifest, "items">, local: LocalLibraryState): LibraryHealth {
  const items = manifest.items ?? [];
  let ready = 0;
  let absent = 0;
  let bytesRemaining = 0;
  const staleItemIds: string[] = [];
  for (const item of items) {
    const playability = resolvePlayability(item, local);
    if (playability === "ready") {
      ready += 1;
    } else if (playability === "stale" || playability === "absent") {
      if (playability === "stale") staleItemIds.push(item.itemId);
      else absent += 1;
      bytesRemaining += wholeOrZero(item.payloadBytes);
    }
  }
  staleItemIds.sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  const stale = staleItemIds.length;
  return {
    totalCount: items.length,
    ready,
    stale,
    absent,
    playableCount: ready + stale,
    outdatedCount: stale,
    staleItemIds,
    bytesRemaining,
  };
}

/** Presenting is blocked only when nothing at all could be shown, never for missing media. */
export function evaluateBinaryGate(health: LibraryHealth): BinaryGateResult {
  if (health.totalCount === 0) {
    return {
      canPresent: false,
      severity: "critical",
      message: "No published items are available. An operator needs to publish portfolio items.",
      outdatedCount: 0,
    };
  }
  if (health.playableCount === 0) {
    return {
      canPresent: false,
      severity: "critical",
      message: "Nothing has been downloaded to this device yet. Connect once to pull the portfolio.",
      outdatedCount: health.outdatedCount,
    };
  }
  if (health.outdatedCount > 0) {
    return {
      canPresent: true,
      severity: "warn",
      message: `${plural(health.outdatedCount, "item")} outdated \u00b7 syncing`,
      outdatedCount: health.outdatedCount,
    };
  }
  if (health.absent > 0) {
    return {
      canPresent: true,
      severity: "info",
      message: `${plural(health.absent, "item")} not downloaded yet`,
      outdatedCount: 0,
    };
  }
  return { canPresent: true, severity: "ok", message: "Library is fully up to date.", outdatedCount: 0 };
}

/** Only a ready copy turns stale; clearing the flag never makes a stale copy ready again. */
export function applyStale(local: LocalLibraryState, itemId: string, isStale: boolean): LocalLibraryState {
  const held = localVersionOf(local, itemId);
  if (!held || !isStale || held.state !== "ready") return local;
  return { ...local, versions: { ...local.versions, [itemId]: { ...held, state: "stale" } } };
}
