import type { StoreCore } from "./core.ts";

/** Telemetry is the least important thing in the application: flushed quietly at quiet moments. */
export const TELEMETRY_FLUSH_MS = 60_000;

/** The rep's ratings of what was shown, and when the queued viewings go to the server. */
export interface TelemetryOperations {
  rate(itemId: string, rating: 1 | -1): void;
  /** Pressing the lit thumb again: the rating is taken back, not counted a second time. */
  withdrawRating(itemId: string): void;
}

export function telemetryOperations(core: StoreCore): TelemetryOperations {
  function rate(itemId: string, rating: 1 | -1): void {
    core.telemetry.rate(itemId, rating);
    // Saved before sending, so a rating given offline outlives a restart like its event does.
    void core.persist().catch(() => undefined);
    void core.flushTelemetry();
  }

  function withdrawRating(itemId: string): void {
    core.telemetry.withdrawRating(itemId);
    // Nothing new to tell the server: the event goes out unrated with the next flush.
    void core.persist().catch(() => undefined);
  }

  // While signed in: flush at once, every minute, and when the network comes back.
  let stopReady: (() => void) | null = null;
  core.watch((previous, next) => {
    if (previous.status === next.status) return;
    if (next.status === "ready" && !stopReady) {
      void core.flushTelemetry();
      const timer = setInterval(() => void core.flushTelemetry(), TELEMETRY_FLUSH_MS);
      const onOnline = (): void => void core.flushTelemetry();
      if (typeof window !== "undefined") window.addEventListener("online", onOnline);
      stopReady = () => {
        clearInterval(timer);
        if (typeof window !== "undefined") window.removeEventListener("online", onOnline);
        stopReady = null;
      };
    } else if (next.status !== "ready" && stopReady) {
      stopReady();
    }
  });
  core.onDispose(() => stopReady?.());

  return { rate, withdrawRating };
}
