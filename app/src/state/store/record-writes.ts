/**
 * How long a completed download may wait for the laptop's record to be written. A mirror
 * completes files faster than a record of the whole library can be serialised and stored, and a
 * file the shell verified but the record does not yet name is taken as it is by the next pass.
 */
export const RECORD_INTERVAL_MS = 1_000;

/**
 * The record of a large library takes long to write (it carries the whole catalogue), so the
 * interval stretches to this many times the last write's length: writing never takes more than
 * a tenth of the time of the mirror it records.
 */
export const WRITE_SHARE = 10;

/** Writes of the record asked for within one interval share a single write at its end. */
export class RecordWrites {
  private due: ReturnType<typeof setTimeout> | null = null;
  private lastWriteMs = 0;

  constructor(private readonly write: () => Promise<void>) {}

  soon(): void {
    this.due ??= setTimeout(() => this.writeNow(), Math.max(RECORD_INTERVAL_MS, WRITE_SHARE * this.lastWriteMs));
  }

  /** A write still waiting happens now; with none waiting, nothing is written. */
  flush(): void {
    if (this.due !== null) this.writeNow();
  }

  private writeNow(): void {
    if (this.due !== null) clearTimeout(this.due);
    this.due = null;
    const started = performance.now();
    void this.write()
      .catch(() => undefined)
      .then(() => {
        this.lastWriteMs = performance.now() - started;
      });
  }
}
