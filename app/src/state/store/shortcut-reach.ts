import type { StoreCore } from "./core.ts";

/**
 * Follows what the platform says the presenting keys reach into `state.stageLink.keyReach`, for
 * the cockpit to tell the rep.
 */
export function trackShortcutReach(core: StoreCore): void {
  core.onDispose(core.platform.onShortcutReach((reach) => core.dispatch({ type: "key-reach-heard", reach })));
}
