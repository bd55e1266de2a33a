import type { CatalogManifest, LocalLibraryState } from "@orvane/shared";
import { mirrorKey } from "../state.ts";
import type { StoreCore } from "./core.ts";
import { messageOf } from "./core.ts";
import type { DownloadPassOptions } from "./downloads.ts";
import { DownloadCoordinator } from "./downloads.ts";
import { Completions } from "./completions.ts";
import { ProgressFrames } from "./progress-frames.ts";
import { RecordWrites } from "./record-writes.ts";
import type { RemovalResult } from "./removals.ts";
import { announceRemovals } from "./removals.ts";

export type SyncOptions = DownloadPassOptions;

export interface SyncPasses {
  /** Completes when the pass has ended; a pass already running for this session is joined. */
  syncNow(options?: SyncOptions): Promise<void>;
  /** A whole pass planned from a catalogue the server has just given, which it does not read again. */
  syncFrom(manifest: CatalogManifest): Promise<void>;
  /** Hands a catalogue just applied to the running pass, which plans its remaining downloads from it. */
  follow(manifest: CatalogManifest): void;
  readonly coordinator: DownloadCoordinator;
}

/**
 * Sync passes: fetch the manifest, download what planning asks for, apply the manifest again.
 * Every manifest still enters through `applyManifest`, the one door.
 */
export function syncPasses(
  core: StoreCore,
  applyManifest: (manifest: CatalogManifest, local: LocalLibraryState) => Promise<RemovalResult>,
): SyncPasses {
  let pass: { epoch: number; done: Promise<void> } | null = null;
  /** The catalogue the running pass plans from, and whether it is a whole pass (no options). */
  let planning: { manifest: CatalogManifest; whole: boolean } | null = null;
  const records = new RecordWrites(() => core.persist());
  // Finished files enter the state together, each as its item's ready record in the window's local
  // state as it is at that moment, so a catalogue applied during the pass is never overwritten.
  const completions = new Completions((finished) => {
    core.dispatch({ type: "download-done", finished });
    records.soon();
  });
  core.onDispose(() => {
    completions.flush();
    records.flush();
  });

  const progress = new ProgressFrames({
    enter: (entry) => core.dispatch({ type: "download-queued", entry }),
    report: (report) => core.dispatch({ type: "download-progress", ...report }),
  });
  const coordinator = new DownloadCoordinator(core.platform, core.api, {
    onQueued: (entry) => progress.start(entry),
    onProgress: (key, phase, bytesDone, totalBytes) => progress.report({ key, phase, bytesDone, totalBytes }),
    onDone(key, blob, thumbnailHandle, thumbnailUrl) {
      progress.forget(key);
      completions.add({ key, blob, thumbnailHandle, thumbnailUrl });
    },
    onFailed(key, error) {
      progress.enterNow(key);
      core.dispatch({ type: "download-failed", key, error });
    },
  });

  async function runPass(epoch: number, options: SyncOptions, from: CatalogManifest | null): Promise<void> {
    core.dispatch({ type: "sync-started" });
    try {
      const manifest = from ?? (await core.fetchManifest());
      // Planned from the stored files: those the disk has lost must be known as lost first.
      await core.filesConfirmed;
      if (core.epoch !== epoch) return;
      planning = { manifest, whole: options.prefetchItemIds === undefined && options.maxBytes === undefined };
      await coordinator.sync(manifest, core.state.local, options);
      completions.flush();
      const latest = planning.manifest;
      planning = null;
      if (core.epoch !== epoch) return;
      // Always the window's local state as it is now: it carries every completion of this pass
      // and anything else (an eviction, a refresh) that happened while the pass ran.
      const removal = await applyManifest(latest, core.state.local);
      if (core.epoch !== epoch) return;
      announceRemovals(core, removal);
      core.dispatch({ type: "sync-ended" });
    } catch (error) {
      planning = null;
      if (core.epoch !== epoch) return;
      core.dispatch({ type: "sync-ended" });
      core.error(messageOf(error, "Sync failed"));
    } finally {
      // A pass that ended on an error writes its last completions now rather than a second later.
      completions.flush();
      records.flush();
    }
    void core.flushTelemetry();
  }

  /**
   * One pass at a time: two would download the same file into one partial file from two sides.
   * A pass that has already said it ended is not joined but followed: the watchers that hear the
   * end (a catalogue that arrived meanwhile, a server back from an outage) ask for a new pass
   * while the old one is still returning.
   */
  function syncNow(options: SyncOptions = {}): Promise<void> {
    return startPass(options, null);
  }

  async function startPass(options: SyncOptions, from: CatalogManifest | null): Promise<void> {
    if (pass && pass.epoch === core.epoch && core.state.sync.running) return pass.done;
    const previous = pass?.done;
    const epoch = core.epoch;
    const done = (async () => {
      // A pass left over from the previous account was cancelled; let it wind down first.
      if (previous) await previous.catch(() => undefined);
      await runPass(epoch, options, from);
    })();
    const current = { epoch, done };
    pass = current;
    try {
      await done;
    } finally {
      if (pass === current) pass = null;
    }
  }

  function follow(manifest: CatalogManifest): void {
    if (!planning || planning.manifest === manifest || !coordinator.follow(manifest, core.state.local)) return;
    planning = { ...planning, manifest };
    const { user, device } = core.state;
    // A whole pass that took the new catalogue is that catalogue's pass: another after it would
    // read the same manifest again only to find nothing left to fetch.
    if (planning.whole) core.dispatch({ type: "mirrored", key: mirrorKey(user?.id ?? null, device?.id ?? null, manifest.contentHash) });
  }

  return { syncNow, syncFrom: (manifest) => startPass({}, manifest), follow, coordinator };
}
