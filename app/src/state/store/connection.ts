import type { CatalogueOperations } from "./catalogue.ts";
import type { StoreCore } from "./core.ts";

/**
 * How soon a window that lost the server asks again, so the outage notice goes by itself: soon
 * at first (a laptop that just woke finds its Wi-Fi within seconds), then ever less often.
 */
export const RECONNECT_FIRST_MS = 5_000;
export const RECONNECT_LONGEST_MS = 60_000;

export function reconnectDelay(attempt: number): number {
  return Math.min(RECONNECT_FIRST_MS * 2 ** attempt, RECONNECT_LONGEST_MS);
}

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

  let timer: ReturnType<typeof setTimeout> | null = null;
  let attempt = 0;
  const stop = (): void => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    attempt = 0;
  };
  const schedule = (): void => {
    const own = setTimeout(() => {
      attempt += 1;
      void probe().finally(() => {
        // Asked again only while this chain is still the wanted one: the server stayed out of reach.
        if (timer === own) schedule();
      });
    }, reconnectDelay(attempt));
    timer = own;
  };

  async function probe(): Promise<void> {
    const epoch = core.epoch;
    try {
      const manifest = await core.fetchManifest();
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
    else if (timer === null) schedule();
  });
  core.onDispose(stop);
}
