import type { CatalogueOperations } from "./catalogue.ts";
import type { StoreCore } from "./core.ts";

/** How often a window that lost the server asks again, so the outage notice goes by itself. */
export const RECONNECT_PROBE_MS = 15_000;

/**
 * Records whether each request reached the server, and while it does not, reads the catalogue
 * now and then: the rep should not have to find the button that makes the outage notice go, and
 * the catalogue read on the way back is the one the laptop missed.
 */
export function watchConnection(core: StoreCore, catalogue: Pick<CatalogueOperations, "applyManifest" | "announceRemovals">): void {
  core.onDispose(
    core.api.onConnection((answered) =>
      core.dispatch(answered ? { type: "server-answered", nowMs: Date.now() } : { type: "server-unreachable" }),
    ),
  );

  let timer: ReturnType<typeof setInterval> | null = null;
  const stop = (): void => {
    if (timer !== null) clearInterval(timer);
    timer = null;
  };

  async function probe(): Promise<void> {
    const epoch = core.epoch;
    try {
      const manifest = await core.api.getManifest();
      if (core.epoch !== epoch) return;
      catalogue.announceRemovals(await catalogue.applyManifest(manifest, core.state.local));
    } catch {
      // Still out of reach, or refused: the state already says which.
    }
  }

  core.watch(() => {
    const { status, manifest, connection, presenting } = core.state;
    // Nothing is read behind the rep's back while something is on the Stage, nor for an account
    // that may read no catalogue yet.
    const wanted = status === "ready" && manifest !== null && connection.reachable === false && !presenting.active;
    if (!wanted) stop();
    else timer ??= setInterval(() => void probe(), RECONNECT_PROBE_MS);
  });
  core.onDispose(stop);
}
