import type { RemovalTask } from "@orvane/shared";
import { formatBytes } from "@orvane/shared";
import type { StoreCore } from "./core.ts";
import { messageOf } from "./core.ts";

export interface RemovalResult {
  removals: RemovalTask[];
  files: number;
  bytes: number;
}

export interface Purged extends RemovalResult {
  /** Files found whose deletion failed; their items keep their records. */
  left: number;
}

const plural = (n: number, one: string, many: string): string => (n === 1 ? one : many);

/**
 * Deletes the files of items the studio destroyed, one item after the other. An item counts as
 * gone only when nothing of it is left on the disk: until then its records are the only thing
 * naming its files, and the next manifest plans the same removal again.
 */
export async function purgeDestroyed(core: StoreCore, due: readonly RemovalTask[]): Promise<Purged> {
  const purged: Purged = { removals: [], files: 0, bytes: 0, left: 0 };
  for (const task of due) {
    try {
      const purge = await core.platform.purgeItemFiles(task.itemId);
      purged.files += purge.files;
      purged.bytes += purge.bytes;
      purged.left += purge.filesLeft;
      if (purge.filesLeft === 0) purged.removals.push(task);
    } catch (error) {
      core.error(
        `Could not delete the local copy of “${task.title}”, which the studio removed from the catalogue: ${messageOf(error, "unknown error")} This will be tried again at the next sync.`,
      );
    }
  }
  if (purged.left > 0) {
    const { left } = purged;
    core.notice(
      `${left} ${plural(left, "file", "files")} of items the studio destroyed could not be deleted because something has ${plural(left, "it", "them")} open. Deleted at the next sync.`,
    );
  }
  return purged;
}

/** Says that removals wait for the presentation on screen; deleting its file could end the meeting. */
export function announceDeferred(core: StoreCore, deferred: number): void {
  if (deferred === 1) {
    core.notice(
      "The studio destroyed an item that is in this session’s run of show. Its copy here is kept until the session ends and deleted at the next sync.",
    );
  } else if (deferred > 1) {
    core.notice(
      `The studio destroyed ${deferred} items that are in this session’s run of show. Their copies here are kept until the session ends and deleted at the next sync.`,
    );
  }
}

/** Names what was actually deleted, after a manifest was applied. */
export function announceRemovals(core: StoreCore, result: RemovalResult): void {
  if (result.removals.length === 0) return;
  const names = result.removals.map((task) => `“${task.title}”`).join(", ");
  const freed = result.bytes > 0 ? ` ${formatBytes(result.bytes)} of local copies deleted.` : "";
  core.notice(`Removed by the studio: ${names}.${freed}`);
}
