import type { StoreCore } from "./core.ts";

export const CLOCK_TICK_MS = 1_000;

/** Ticks the presentation's elapsed time once a second while a presentation runs, and only then. */
export function startPresentingClock(core: StoreCore): void {
  let clock: ReturnType<typeof setInterval> | null = null;
  const stop = (): void => {
    if (clock !== null) clearInterval(clock);
    clock = null;
  };
  core.watch((previous, next) => {
    if (previous.presenting.active === next.presenting.active) return;
    stop();
    if (next.presenting.active) clock = setInterval(() => core.dispatch({ type: "tick", nowMs: Date.now() }), CLOCK_TICK_MS);
  });
  core.onDispose(stop);
}
