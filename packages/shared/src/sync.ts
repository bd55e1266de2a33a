import { localVersionOf, type ItemKind, type LocalLibraryState, type ReceivedManifest, type Timestamp } from "./domain.ts";
import {
  assessLibraryHealth,
  evaluateBinaryGate,
  evaluateCatalogGate,
  plural,
  resolvePlayability,
  type BinaryGateResult,
  type CatalogGateResult,
  type LibraryHealth,
} from "./gates.ts";
import { pickThumbnailArtifact } from "./manifest.ts";

export type DownloadReason = "pinned" | "prefetch" | "outdated" | "missing" | "retry";

export interface DownloadTask {
  /** Item id and version id joined by a colon; stable across attempts. */
  key: string;
  itemId: string;
  versionId: string;
  artifactId: string;
  thumbnailArtifactId: string | null;
  title: string;
  kind: ItemKind;
  filename: string;
  mime: string;
  sizeBytes: number;
  totalBytes: number;
  checksumSha256: string;
  /** 1 = needed imminently, 2 = outdated, 3 = nice to have. Lower runs first. */
  priority: 1 | 2 | 3;
  reason: DownloadReason;
}

export interface PlanSyncOptions {
  prefetchItemIds?: readonly string[];
  /** A cap on the bytes scheduled in this pass; absent means no cap. */
  maxBytes?: number;
  retryItemIds?: readonly string[];
}

export interface SyncPlan {
  catalog: CatalogGateResult;
  binary: BinaryGateResult;
  health: LibraryHealth;
  downloads: DownloadTask[];
  deferred: DownloadTask[];
  downloadsBytes: number;
  deferredBytes: number;
  actions: string[];
}

export interface RemovalTask {
  itemId: string;
  title: string;
  purgedAt: Timestamp;
  versionId: string | null;
  /** Set when the held version is pinned, so the pin goes with the bytes. */
  pinnedVersionId: string | null;
}

export interface RemovalOptions {
  /** Items whose bytes are on the device without a version record (a half-finished purge, an older build). */
  heldItemIds?: readonly string[];
  /** Items to leave alone this time, such as the file playing in a meeting; still due next time. */
  deferItemIds?: readonly string[];
}

export interface RemovalPlan {
  due: RemovalTask[];
  deferred: RemovalTask[];
}

export interface DownloadBatch {
  active: DownloadTask[];
  queued: DownloadTask[];
}

export interface DownloadProgress {
  key: string;
  bytesDone: number;
  totalBytes: number;
  ratio: number;
  bytesPerSecond: number;
  etaMs: number | null;
}

const UP_TO_DATE_ACTION = "Library is fully up to date and ready to present.";

let titleCollator: Intl.Collator | undefined;

/** Titles sort as a person sorts them, in the user's locale; the collator is costly to build. */
function compareTitles(a: string, b: string): number {
  titleCollator ??= new Intl.Collator();
  return titleCollator.compare(a, b);
}

function asked(reason: DownloadReason): boolean {
  return reason === "pinned" || reason === "prefetch";
}

/**
 * What the rep asked for comes first; outdated copies come before missing ones because a
 * wrong deck in front of a client is worse than an absent one; missing items go smallest
 * first so the library becomes useful sooner.
 */
function compareTasks(a: DownloadTask, b: DownloadTask): number {
  return (
    a.priority - b.priority ||
    Number(asked(b.reason)) - Number(asked(a.reason)) ||
    a.totalBytes - b.totalBytes ||
    compareTitles(a.title, b.title)
  );
}

function finiteOrZero(value: number): number {
  return Number.isFinite(value) ? value : 0;
}

export function planSync(
  manifest: ReceivedManifest,
  local: LocalLibraryState,
  options: PlanSyncOptions = {},
): SyncPlan {
  const catalog = evaluateCatalogGate(manifest, local);
  const health = assessLibraryHealth(manifest, local);
  const binary = evaluateBinaryGate(health);

  const pinned = new Set(local.pinned ?? []);
  const prefetch = new Set(options.prefetchItemIds ?? []);
  const retrying = new Set(options.retryItemIds ?? []);

  const tasks: DownloadTask[] = [];
  for (const item of manifest.items ?? []) {
    const playability = resolvePlayability(item, local);
    if (playability !== "stale" && playability !== "absent") continue;
    const presented = item.artifacts?.find((artifact) => artifact.id === item.presentationArtifactId);
    if (!presented) continue;

    const isPinned = pinned.has(item.currentVersionId);
    const isAsked = prefetch.has(item.itemId);
    let reason: DownloadReason;
    if (playability === "absent" && retrying.has(item.itemId)) reason = "retry";
    else if (isPinned) reason = "pinned";
    else if (isAsked) reason = "prefetch";
    else reason = playability === "stale" ? "outdated" : "missing";
    const priority = isPinned || isAsked ? 1 : playability === "stale" ? 2 : 3;

    const gridImage = pickThumbnailArtifact(item.artifacts);
    const sizeBytes = finiteOrZero(presented.sizeBytes);
    tasks.push({
      key: `${item.itemId}:${item.currentVersionId}`,
      itemId: item.itemId,
      versionId: item.currentVersionId,
      artifactId: presented.id,
      thumbnailArtifactId: gridImage?.id ?? null,
      title: item.title,
      kind: item.kind,
      filename: presented.filename,
      mime: presented.mime,
      sizeBytes,
      totalBytes: sizeBytes + finiteOrZero(gridImage?.sizeBytes ?? 0),
      checksumSha256: presented.checksumSha256,
      priority,
      reason,
    });
  }
  tasks.sort(compareTasks);

  const downloads: DownloadTask[] = [];
  const deferred: DownloadTask[] = [];
  let downloadsBytes = 0;
  let deferredBytes = 0;
  const cap = options.maxBytes;
  for (const task of tasks) {
    // What the rep committed to show always goes, whatever the budget says.
    if (task.priority !== 1 && cap !== undefined && downloadsBytes + task.totalBytes > cap) {
      deferred.push(task);
      deferredBytes += task.totalBytes;
    } else {
      downloads.push(task);
      downloadsBytes += task.totalBytes;
    }
  }

  const actions: string[] = [];
  if (!catalog.synced) actions.push(catalog.message);
  if (health.outdatedCount > 0) actions.push(`Replacing ${plural(health.outdatedCount, "outdated item")}.`);
  if (health.absent > 0) actions.push(`${plural(health.absent, "item")} still to download.`);
  if (deferred.length > 0) {
    actions.push(`Deferring ${plural(deferred.length, "download")} until the current batch finishes.`);
  }
  if (actions.length === 0) actions.push(UP_TO_DATE_ACTION);

  return { catalog, binary, health, downloads, deferred, downloadsBytes, deferredBytes, actions };
}

/**
 * A device acts only on destructions it is told about: it cannot tell a destroyed item from
 * an unpublished one, and unpublished items stay on the device.
 */
export function planRemovals(
  manifest: Pick<ReceivedManifest, "removed">,
  local: LocalLibraryState,
  options: RemovalOptions = {},
): RemovalPlan {
  const held = new Set(options.heldItemIds ?? []);
  const deferItems = new Set(options.deferItemIds ?? []);
  const pinned = new Set(local.pinned ?? []);
  const plan: RemovalPlan = { due: [], deferred: [] };
  // An older server may send no removal list; that means nothing to remove, not a failure.
  for (const removal of manifest.removed ?? []) {
    const record = localVersionOf(local, removal.itemId);
    if (!record && !held.has(removal.itemId)) continue;
    const versionId = record?.versionId ?? null;
    const task: RemovalTask = {
      itemId: removal.itemId,
      title: removal.title,
      purgedAt: removal.purgedAt,
      versionId,
      pinnedVersionId: versionId !== null && pinned.has(versionId) ? versionId : null,
    };
    (deferItems.has(removal.itemId) ? plan.deferred : plan.due).push(task);
  }
  return plan;
}

/** Call only with tasks whose files are gone: forgetting bytes that remain leaves files nobody can name. */
export function forgetRemoved(local: LocalLibraryState, removedTasks: readonly RemovalTask[]): LocalLibraryState {
  if (removedTasks.length === 0) return local;
  const versions = { ...local.versions };
  const unpinned = new Set<string>();
  for (const task of removedTasks) {
    delete versions[task.itemId];
    if (task.pinnedVersionId !== null) unpinned.add(task.pinnedVersionId);
  }
  const pinned = [...new Set(local.pinned ?? [])].filter((versionId) => !unpinned.has(versionId));
  return { ...local, versions, pinned };
}

export function nextDownloadBatch(plan: Pick<SyncPlan, "downloads">, concurrency = 3): DownloadBatch {
  const limit = Number.isNaN(concurrency) ? 1 : Math.max(1, Math.floor(concurrency));
  return { active: plan.downloads.slice(0, limit), queued: plan.downloads.slice(limit) };
}

function nonNegative(value: number): number {
  return Number.isFinite(value) && value > 0 ? value : 0;
}

export function computeProgress(
  key: string,
  bytesDone: number,
  totalBytes: number,
  startedAtMs: number | null,
  nowMs: number = Date.now(),
): DownloadProgress {
  const done = nonNegative(bytesDone);
  const total = nonNegative(totalBytes);
  const ratio = total > 0 ? Math.min(1, done / total) : 0;
  const elapsedMs = startedAtMs !== null && Number.isFinite(startedAtMs) ? nowMs - startedAtMs : Number.NaN;
  if (!(elapsedMs > 0) || done === 0) {
    return { key, bytesDone: done, totalBytes: total, ratio, bytesPerSecond: 0, etaMs: null };
  }
  const bytesPerSecond = done / (elapsedMs / 1000);
  const etaMs = Math.round((Math.max(0, total - done) / bytesPerSecond) * 1000);
  return { key, bytesDone: done, totalBytes: total, ratio, bytesPerSecond, etaMs };
}

/**
 * Both digests are public, so this is no secret comparison; it only avoids an early exit.
 * An empty value is no digest at all and never matches, not even another empty value.
 */
export function verifyChecksum(computed: string, expected: string): boolean {
  const a = (computed ?? "").trim().toLowerCase();
  const b = (expected ?? "").trim().toLowerCase();
  if (a.length !== b.length || a.length === 0) return false;
  let difference = 0;
  for (let i = 0; i < a.length; i += 1) difference |= a.charCodeAt(i) ^ b.charCodeAt(i);
  return difference === 0;
}
