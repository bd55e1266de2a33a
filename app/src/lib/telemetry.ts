import type { PresentationEvent } from "@orvane/shared";
import type { EventsOutcome } from "../api/client.ts";

/** Queue bound: losing the oldest telemetry beats an unbounded queue on a laptop that is never online. */
export const MAX_QUEUED = 500;
/** Under this a rep flicked past the item; counting it as shown would pollute the signal. */
export const MIN_DWELL_MS = 1500;
const DEFAULT_BATCH = 50;

export interface TelemetrySnapshot {
  pending: PresentationEvent[];
  droppedCount: number;
}

export interface TelemetryApi {
  /** Never raises. */
  recordEvents(events: PresentationEvent[]): Promise<EventsOutcome>;
}

export interface TelemetryRecord {
  itemId: string;
  versionId: string | null;
  runOfShowId: string | null;
  startedAt: string;
  endedAt: string;
  repRating?: 1 | -1 | null;
}

export interface FlushResult {
  /** Events the server took (kept, or set aside as not its to keep): they are done. */
  sent: number;
  /** Events the server refused and that were dropped, never to be sent again. */
  refused: number;
  /** Whether nothing is left for a later flush. */
  ok: boolean;
}

/** Presentation events held until the server accepts them, so a rep presenting offline loses nothing. */
export class TelemetryQueue {
  private pending: PresentationEvent[] = [];
  private dropped = 0;
  private running: Promise<FlushResult> | null = null;

  constructor(private readonly api: TelemetryApi) {}

  get size(): number {
    return this.pending.length;
  }

  get droppedCount(): number {
    return this.dropped;
  }

  snapshot(): TelemetrySnapshot {
    return { pending: this.pending.map((event) => ({ ...event })), droppedCount: this.dropped };
  }

  restore(snapshot: TelemetrySnapshot): void {
    this.pending = snapshot.pending.slice(-MAX_QUEUED).map((event) => ({ ...event }));
    this.dropped = snapshot.droppedCount;
  }

  record(entry: TelemetryRecord): void {
    const dwellMs = Math.max(Date.parse(entry.endedAt) - Date.parse(entry.startedAt), 0) || 0;
    if (dwellMs < MIN_DWELL_MS) return;
    this.pending.push({
      deviceId: "",
      itemId: entry.itemId,
      versionId: entry.versionId,
      runOfShowId: entry.runOfShowId,
      startedAt: entry.startedAt,
      endedAt: entry.endedAt,
      dwellMs,
      repRating: entry.repRating ?? null,
    });
    const excess = this.pending.length - MAX_QUEUED;
    if (excess > 0) {
      this.pending.splice(0, excess);
      this.dropped += excess;
    }
  }

  rate(itemId: string, rating: 1 | -1): void {
    const event = this.newestOf(itemId);
    if (event) event.repRating = rating;
  }

  /**
   * Takes back the rating on the item's newest queued event, so that an undo is not sent as a
   * vote. An event already accepted keeps its rating: the server offers no call to revise one.
   */
  withdrawRating(itemId: string): void {
    const event = this.newestOf(itemId);
    if (event) event.repRating = null;
  }

  private newestOf(itemId: string): PresentationEvent | undefined {
    for (let i = this.pending.length - 1; i >= 0; i -= 1) {
      const event = this.pending[i];
      if (event?.itemId === itemId) return event;
    }
    return undefined;
  }

  /**
   * Sends the queue oldest first. A flush asked for while one runs joins it: two flushes on the
   * same head would send events twice and drop events never sent.
   */
  flush(batchSize = DEFAULT_BATCH): Promise<FlushResult> {
    if (!this.running) {
      this.running = this.send(Math.max(1, batchSize)).finally(() => {
        this.running = null;
      });
    }
    return this.running;
  }

  /**
   * A refused event leaves the queue with the batch it came in: sent again it would be refused
   * again, and it would hold every event behind it with it.
   */
  private async send(batchSize: number): Promise<FlushResult> {
    let sent = 0;
    let refused = 0;
    while (this.pending.length > 0) {
      const batch = this.pending.slice(0, batchSize);
      const answer = await this.api.recordEvents(batch);
      if (answer.outcome === "later") return { sent, refused, ok: false };
      // Remove by identity: `record` may have trimmed the head while the batch was in flight.
      this.pending = this.pending.filter((event) => !batch.includes(event));
      const dropped = answer.outcome === "malformed" ? batch.length : answer.refused.length;
      refused += dropped;
      sent += batch.length - dropped;
    }
    return { sent, refused, ok: true };
  }
}
