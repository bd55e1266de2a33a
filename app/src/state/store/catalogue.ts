import type { CatalogManifest, LocalLibraryState, RemovalTask } from "@orvane/shared";
import { applyCatalogSync, forgetRemoved, formatBytes, planRemovals } from "@orvane/shared";
import { ServerUnreachableError } from "../../api/client.ts";
import type { DownloadPassOptions } from "./downloads.ts";
import { DownloadCoordinator } from "./downloads.ts";
import { thumbnailKeyBelongsTo } from "../../lib/thumbnails.ts";
import { REFRESH_UNREACHABLE } from "../connection.ts";
import { mirrorKey, ownEntry } from "../state.ts";
import type { StoreCore } from "./core.ts";
import { ProgressFrames } from "./progress-frames.ts";
import { messageOf, wait } from "./core.ts";

export interface RemovalResult {
  removals: RemovalTask[];
  files: number;
  bytes: number;
}

export type SyncOptions = DownloadPassOptions;

export interface CatalogueOperations {
  applyManifest(manifest: CatalogManifest, local: LocalLibraryState): Promise<RemovalResult>;
  announceRemovals(result: RemovalResult): void;
  syncNow(options?: SyncOptions): Promise<void>;
  refreshCatalogue(): Promise<void>;
}

const REFRESH_POLL_MS = 250;
const REFRESH_PATIENCE_MS = 30_000;

const plural = (n: number, one: string, many: string): string => (n === 1 ? one : many);

function markSuperseded(local: LocalLibraryState, manifest: CatalogManifest): LocalLibraryState {
  const versions = { ...local.versions };
  for (const item of manifest.items) {
    const record = ownEntry(versions, item.itemId);
    // The bytes stay usable: a rep minutes from a call is never blocked, only warned.
    if (record && record.state === "ready" && record.versionId !== item.currentVersionId) {
      versions[item.itemId] = { ...record, state: "stale" };
    }
  }
  return { ...local, versions };
}

/**
 * The store's side of keeping the mirror true: the one door every manifest enters through, the
 * sync passes, the automatic pass and the catalogue refresh.
 */
export function catalogueOperations(core: StoreCore): {
  operations: CatalogueOperations;
  coordinator: DownloadCoordinator;
} {
  let pass: { epoch: number; done: Promise<void> } | null = null;
  // The local state a running pass started from; completions are merged relative to it so that a
  // catalogue applied during the pass is not overwritten by the pass's older working copy.
  let passBase: LocalLibraryState | null = null;

  const progress = new ProgressFrames((report) => core.dispatch({ type: "download-progress", ...report }));
  const coordinator = new DownloadCoordinator(core.platform, core.api, {
    onQueued(entry) {
      progress.forget(entry.key);
      core.dispatch({ type: "download-queued", entry });
    },
    onProgress: (key, phase, bytesDone, totalBytes) => progress.report({ key, phase, bytesDone, totalBytes }),
    onDone(key, blob, thumbnailHandle, thumbnailUrl) {
      progress.forget(key);
      core.dispatch({ type: "download-done", key, blob, thumbnailHandle, thumbnailUrl });
    },
    onFailed(key, error) {
      progress.forget(key);
      core.dispatch({ type: "download-failed", key, error });
    },
    onStateChanged(reported) {
      let local = reported;
      if (passBase) {
        const base = passBase;
        const current = core.state.local;
        const changed = Object.entries(reported.versions).filter(([id, record]) => base.versions[id] !== record);
        local = { ...current, versions: { ...current.versions, ...Object.fromEntries(changed) } };
      }
      core.dispatch({ type: "local", local });
      void core.persist().catch(() => undefined);
    },
  });

  async function applyManifest(manifest: CatalogManifest, local: LocalLibraryState): Promise<RemovalResult> {
    const nothing: RemovalResult = { removals: [], files: 0, bytes: 0 };
    const held = core.state.manifest;
    // The catalogue never moves backwards: a read that left before a publish may land after it.
    if (held && held.workspaceId === manifest.workspaceId && held.revision > manifest.revision) return nothing;

    const localAtCall = core.state.local;
    const recorded = markSuperseded(applyCatalogSync(local, manifest, new Date().toISOString()), manifest);
    const { presenting } = core.state;
    const plan = planRemovals(manifest, recorded, {
      heldItemIds: Object.keys(core.state.blobs),
      // Deleting the file on the Stage is the one removal that can end a meeting.
      deferItemIds: presenting.active ? presenting.queue : [],
    });

    const gone: RemovalTask[] = [];
    let files = 0;
    let bytes = 0;
    let left = 0;
    for (const task of plan.due) {
      try {
        const purge = await core.platform.purgeItemFiles(task.itemId);
        files += purge.files;
        bytes += purge.bytes;
        left += purge.filesLeft;
        if (purge.filesLeft === 0) gone.push(task);
      } catch (error) {
        core.error(
          `Could not delete the local copy of “${task.title}”, which the studio removed from the catalogue: ${messageOf(error, "unknown error")} This will be tried again at the next sync.`,
        );
      }
    }

    const goneIds = new Set(gone.map((task) => task.itemId));
    const blobs = Object.fromEntries(Object.entries(core.state.blobs).filter(([id]) => !goneIds.has(id)));
    const thumbnails = Object.fromEntries(
      Object.entries(core.state.thumbnails).filter(([key]) => ![...goneIds].some((id) => thumbnailKeyBelongsTo(key, id))),
    );
    if (left > 0) {
      core.notice(
        `${left} ${plural(left, "file", "files")} of items the studio destroyed could not be deleted because something has ${plural(left, "it", "them")} open. Deleted at the next sync.`,
      );
    }

    // The purges waited; when the caller handed in the window's own local state, build on what
    // it is now so that a download completed meanwhile is not written back out of existence.
    const base =
      local === localAtCall && core.state.local !== localAtCall
        ? markSuperseded(applyCatalogSync(core.state.local, manifest, new Date().toISOString()), manifest)
        : recorded;
    const nextLocal = forgetRemoved(base, gone);

    const planned = core.state.planned.filter((id) => !goneIds.has(id));
    if (planned.length !== core.state.planned.length) core.dispatch({ type: "plan-set", itemIds: planned });

    const deferred = plan.deferred.length;
    if (deferred === 1) {
      core.notice(
        "The studio destroyed an item that is in this session’s run of show. Its copy here is kept until the session ends and deleted at the next sync.",
      );
    } else if (deferred > 1) {
      core.notice(
        `The studio destroyed ${deferred} items that are in this session’s run of show. Their copies here are kept until the session ends and deleted at the next sync.`,
      );
    }

    core.dispatch({ type: "manifest", manifest });
    core.dispatch({ type: "local", local: nextLocal });
    core.dispatch({ type: "blobs", blobs, thumbnails });
    await core.persist();
    return { removals: gone, files, bytes };
  }

  function announceRemovals(result: RemovalResult): void {
    if (result.removals.length === 0) return;
    const names = result.removals.map((task) => `“${task.title}”`).join(", ");
    const freed = result.bytes > 0 ? ` ${formatBytes(result.bytes)} of local copies deleted.` : "";
    core.notice(`Removed by the studio: ${names}.${freed}`);
  }

  function endPass(): void {
    core.dispatch({ type: "sync-status", running: false, passes: core.state.sync.passes + 1 });
  }

  async function runPass(epoch: number, options: SyncOptions): Promise<void> {
    core.dispatch({ type: "sync-status", running: true });
    try {
      const manifest = await core.api.getManifest();
      if (core.epoch !== epoch) return;
      passBase = core.state.local;
      await coordinator.sync(manifest, passBase, options);
      passBase = null;
      if (core.epoch !== epoch) return;
      // Always the window's local state as it is now: it carries every completion of this pass
      // and anything else (an eviction, a refresh) that happened while the pass ran.
      const removal = await applyManifest(manifest, core.state.local);
      if (core.epoch !== epoch) return;
      announceRemovals(removal);
      endPass();
    } catch (error) {
      passBase = null;
      if (core.epoch !== epoch) return;
      endPass();
      core.error(messageOf(error, "Sync failed"));
    }
    void core.flushTelemetry();
  }

  /** One pass at a time: two would download the same file into one partial file from two sides. */
  async function syncNow(options: SyncOptions = {}): Promise<void> {
    if (pass && pass.epoch === core.epoch) return pass.done;
    const previous = pass?.done;
    const epoch = core.epoch;
    const done = (async () => {
      // A pass left over from the previous account was cancelled; let it wind down first.
      if (previous) await previous.catch(() => undefined);
      await runPass(epoch, options);
    })();
    const current = { epoch, done };
    pass = current;
    try {
      await done;
    } finally {
      if (pass === current) pass = null;
    }
  }

  async function refreshCatalogue(): Promise<void> {
    if (core.state.status !== "ready") return;
    const epoch = core.epoch;
    // The running pass read its manifest before the change; a second answer in flight gains nothing.
    const deadline = Date.now() + REFRESH_PATIENCE_MS;
    while (core.state.sync.running && Date.now() < deadline) await wait(REFRESH_POLL_MS);
    if (core.epoch !== epoch) return;
    try {
      const manifest = await core.api.getManifest();
      if (core.epoch !== epoch) return;
      announceRemovals(await applyManifest(manifest, core.state.local));
    } catch (error) {
      if (core.epoch !== epoch) return;
      core.notice(
        error instanceof ServerUnreachableError
          ? REFRESH_UNREACHABLE
          : `The catalogue was changed but could not be re-read (${messageOf(error, "no answer")}). Press the mirror button to fetch it.`,
      );
    }
  }

  // The automatic pass: once per account, device and catalogue content.
  core.watch((previous, next) => {
    const watched =
      previous.manifest !== next.manifest ||
      previous.status !== next.status ||
      previous.mirroredKey !== next.mirroredKey ||
      previous.sync.running !== next.sync.running ||
      previous.user !== next.user ||
      previous.device !== next.device;
    if (!watched) return;
    const state = core.state;
    if (!state.manifest || state.status !== "ready") return;
    const key = mirrorKey(state.user?.id ?? null, state.device?.id ?? null, state.manifest.contentHash);
    if (key === state.mirroredKey) return;
    // Competing with the asset on screen for disk and bandwidth is a real problem in the room;
    // the refresh at the end of the presentation brings this examination back.
    if (state.presenting.active) return;
    if (state.sync.running) return;
    core.dispatch({ type: "mirrored", key });
    void syncNow();
  });

  // A colleague's publish from another machine is otherwise invisible until the rep asks.
  if (typeof window !== "undefined") {
    const onFocus = (): void => {
      if (core.state.status === "ready" && !core.state.presenting.active) void refreshCatalogue();
    };
    window.addEventListener("focus", onFocus);
    core.onDispose(() => window.removeEventListener("focus", onFocus));
  }

  return {
    operations: { applyManifest, announceRemovals, syncNow, refreshCatalogue },
    coordinator,
  };
}
