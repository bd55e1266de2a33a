import { ownEntry } from "../state.ts";
import type { StoredFilesRecord } from "../stored-files.ts";
import { reconcileStoredFiles } from "../stored-files.ts";
import type { StoreCore } from "./core.ts";

/**
 * Holds the stored files the record named against the shell's list and forgets the ones it no
 * longer has. The list judges only what the record said: an entry the window has changed since
 * (a file stored, evicted or replaced meanwhile) is newer than the list and stands. When the
 * shell cannot say, the record stands.
 */
export async function confirmStoredFiles(core: StoreCore, read: StoredFilesRecord): Promise<void> {
  const onDisk = await core.platform.listBlobs().catch(() => null);
  if (!onDisk) return;
  const judged = reconcileStoredFiles(read, onDisk);
  if (judged === read) return;
  const { local, blobs } = core.state;
  const versions = corrected(local.versions, read.local.versions, judged.local.versions);
  const stored = corrected(blobs, read.blobs, judged.blobs);
  if (versions === local.versions && stored === blobs) return;
  core.dispatch({ type: "record-restored", local: versions === local.versions ? local : { ...local, versions }, blobs: stored });
  // A failed write is answered by the next one; the window already holds the correction.
  void core.persist().catch(() => undefined);
}

/** `current` with the list's word on every entry still as it was read. */
function corrected<T>(current: Record<string, T>, read: Record<string, T>, judged: Record<string, T>): Record<string, T> {
  const stands = (id: string): boolean => {
    const asRead = ownEntry(read, id);
    return asRead === undefined || ownEntry(current, id) !== asRead || ownEntry(judged, id) === asRead;
  };
  if (Object.keys(read).every(stands)) return current;
  return Object.fromEntries(
    Object.entries(current).flatMap(([id, entry]): [string, T][] => {
      if (stands(id)) return [[id, entry]];
      const kept = ownEntry(judged, id);
      return kept === undefined ? [] : [[id, kept]];
    }),
  );
}
