import { mirrorKey } from "../state.ts";
import type { StoreCore } from "./core.ts";

/**
 * What keeps the mirror current without the rep asking: a pass once per account, device and
 * catalogue content, and a re-read of the catalogue whenever the window regains focus.
 */
export function startAutomaticSync(core: StoreCore, syncNow: () => Promise<void>, refreshCatalogue: () => Promise<void>): void {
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
}
