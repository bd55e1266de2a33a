import type { ShortcutReach } from "../../platform/types.ts";
import type { StoreCore } from "./core.ts";

type Listener = () => void;

export interface ShortcutReachOperations {
  /** What the desktop last said the keys can do; null before it said anything. */
  shortcutReach(): ShortcutReach | null;
  onShortcutReach(listener: Listener): () => void;
}

/** Keeps what the platform says about the keys, for the cockpit to tell the rep. */
export function trackShortcutReach(core: StoreCore): ShortcutReachOperations {
  let reach: ShortcutReach | null = null;
  const listeners = new Set<Listener>();
  core.onDispose(
    core.platform.onShortcutReach((next) => {
      reach = next;
      for (const listener of [...listeners]) listener();
    }),
  );
  return {
    shortcutReach: () => reach,
    onShortcutReach(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
