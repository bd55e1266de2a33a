import { reconcileStoredFiles } from "../stored-files.ts";
import type { StoreCore } from "./core.ts";

/**
 * Holds the window's stored files against the shell's list and forgets the ones it no longer
 * has. Nothing stores a file while this runs (passes and the Stage wait for it), so what the
 * window holds when the list arrives is what the list judges. When the shell cannot say, the
 * record stands.
 */
export async function confirmStoredFiles(core: StoreCore): Promise<void> {
  const onDisk = await core.platform.listBlobs().catch(() => null);
  if (!onDisk) return;
  const { local, blobs } = core.state;
  const held = reconcileStoredFiles({ local, blobs }, onDisk);
  if (held.local === local && held.blobs === blobs) return;
  core.dispatch({ type: "record-restored", local: held.local, blobs: held.blobs });
  // A failed write is answered by the next one; the window already holds the correction.
  void core.persist().catch(() => undefined);
}
