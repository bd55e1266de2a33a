/**
 * How long a completed download may wait for the laptop's record to be written. A mirror
 * completes files faster than a record of the whole library can be serialised and stored, and a
 * file the shell verified but the record does not yet name is taken as it is by the next pass.
 */
export const RECORD_INTERVAL_MS = 1_000;

/** Writes of the record asked for within one interval share a single write at its end. */
export class RecordWrites {
  private due: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly write: () => void) {}

  soon(): void {
    this.due ??= setTimeout(() => this.writeNow(), RECORD_INTERVAL_MS);
  }

  /** A write still waiting happens now; with none waiting, nothing is written. */
  flush(): void {
    if (this.due !== null) this.writeNow();
  }

  private writeNow(): void {
    if (this.due !== null) clearTimeout(this.due);
    this.due = null;
    this.write();
  }
}
