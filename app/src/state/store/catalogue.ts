import type { CatalogManifest, LocalLibraryState } from "@orvane/shared";
import { applyCatalogSync, forgetRemoved, planRemovals } from "@orvane/shared";
import { ApiError, ServerUnreachableError } from "../../api/client.ts";
import { REFRESH_UNREACHABLE } from "../connection.ts";
import { ownEntry } from "../state.ts";
import { startAutomaticSync } from "./auto-sync.ts";
import type { StoreCore } from "./core.ts";
import { messageOf } from "./core.ts";
import type { DownloadCoordinator } from "./downloads.ts";
import type { RemovalResult } from "./removals.ts";
import { announceDeferred, announceRemovals, purgeDestroyed } from "./removals.ts";
import type { SyncOptions } from "./sync-pass.ts";
import { syncPasses } from "./sync-pass.ts";

export type { RemovalResult } from "./removals.ts";
export type { SyncOptions } from "./sync-pass.ts";

export interface CatalogueOperations {
  applyManifest(manifest: CatalogManifest, local: LocalLibraryState): Promise<RemovalResult>;
  announceRemovals(result: RemovalResult): void;
  syncNow(options?: SyncOptions): Promise<void>;
  refreshCatalogue(): Promise<void>;
}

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
 * The store's side of keeping the mirror true: the one door every manifest enters through and
 * the catalogue refresh, composed with the sync passes and what starts them by itself.
 */
export function catalogueOperations(core: StoreCore): {
  operations: CatalogueOperations;
  coordinator: DownloadCoordinator;
} {
  // One apply at a time: the revision test below must see every catalogue that landed before it,
  // and a purge that waits would otherwise let an older catalogue land after a newer one.
  let applying: Promise<unknown> = Promise.resolve();

  async function applyManifest(manifest: CatalogManifest, local: LocalLibraryState): Promise<RemovalResult> {
    // The window's own local state is read again when this apply's turn comes, so it builds on
    // what the applies before it left.
    const own = local === core.state.local;
    const run = applying.then(() => applyInTurn(manifest, own ? core.state.local : local));
    applying = run.catch(() => undefined);
    const applied = await run;
    if (!applied) return { removals: [], files: 0, bytes: 0 };
    // Written outside the turn: the next catalogue needs this one in the window, not on disk, and
    // writing a large library's record takes far longer than applying a change to it.
    await core.persist();
    return applied;
  }

  /** The removal result, or null when the manifest was older than the one held and nothing changed. */
  async function applyInTurn(manifest: CatalogManifest, local: LocalLibraryState): Promise<RemovalResult | null> {
    const held = core.state.manifest;
    // The catalogue never moves backwards: a read that left before a publish may land after it.
    if (held && held.workspaceId === manifest.workspaceId && held.revision > manifest.revision) return null;

    const localAtCall = core.state.local;
    const recorded = markSuperseded(applyCatalogSync(local, manifest, new Date().toISOString()), manifest);
    const { presenting } = core.state;
    const plan = planRemovals(manifest, recorded, {
      heldItemIds: Object.keys(core.state.blobs),
      // Deleting the file on the Stage is the one removal that can end a meeting.
      deferItemIds: presenting.active ? presenting.queue : [],
    });

    // Files go first and records after them: a failure halfway leaves a file nobody can open
    // rather than a library tile that plays nothing.
    const { removals: gone, files, bytes } = await purgeDestroyed(core, plan.due);

    // The purges waited; when the caller handed in the window's own local state, build on what
    // it is now so that a download completed meanwhile is not written back out of existence.
    const base =
      local === localAtCall && core.state.local !== localAtCall
        ? markSuperseded(applyCatalogSync(core.state.local, manifest, new Date().toISOString()), manifest)
        : recorded;
    const nextLocal = forgetRemoved(base, gone);

    announceDeferred(core, plan.deferred.length);
    core.dispatch({ type: "catalogue-applied", manifest, local: nextLocal, goneItemIds: gone.map((task) => task.itemId) });
    passes.follow(manifest);
    return { removals: gone, files, bytes };
  }

  const passes = syncPasses(core, applyManifest);
  const { syncNow, coordinator } = passes;

  async function refreshCatalogue(): Promise<void> {
    if (core.state.status !== "ready") return;
    const epoch = core.epoch;
    // Read at once, whatever a pass is doing: a pass takes the new catalogue from the one door.
    try {
      const manifest = await core.fetchManifest();
      if (core.epoch !== epoch) return;
      announceRemovals(core, await applyManifest(manifest, core.state.local));
    } catch (error) {
      if (core.epoch !== epoch) return;
      // A refused account is the account check's to word and act on.
      if (error instanceof ApiError && error.status === 403) return;
      core.notice(
        error instanceof ServerUnreachableError
          ? REFRESH_UNREACHABLE
          : `The catalogue was changed but could not be re-read (${messageOf(error, "no answer")}). Press the mirror button to fetch it.`,
      );
    }
  }

  // The automatic pass starts from the catalogue that was just applied, so a cold start reads the
  // manifest once; a catalogue opened from what the laptop kept is read again by the pass.
  const automaticPass = (): Promise<void> => {
    const held = core.state.manifest;
    return held !== null && held === core.manifestFromServer ? passes.syncFrom(held) : syncNow();
  };
  startAutomaticSync(core, automaticPass, refreshCatalogue);

  return {
    operations: { applyManifest, announceRemovals: (result) => announceRemovals(core, result), syncNow, refreshCatalogue },
    coordinator,
  };
}
