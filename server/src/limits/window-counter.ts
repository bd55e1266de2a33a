/**
 * Counts events per key within a fixed window that opens at a key's first event. Entries whose
 * window has closed are swept as new keys arrive, so a flood of made-up keys cannot grow it for ever.
 */
export class WindowCounter {
  private readonly entries = new Map<string, { count: number; since: number }>();
  private lastSweep = 0;

  constructor(
    private readonly windowMs: number,
    private readonly limit: number,
  ) {}

  /** True when `amount` more would take the key past its limit for the window. */
  exhausted(key: string, now: number, amount = 1): boolean {
    const entry = this.live(key, now);
    return (entry?.count ?? 0) + amount > this.limit;
  }

  add(key: string, now: number, amount = 1): void {
    const entry = this.live(key, now);
    if (entry) entry.count += amount;
    else {
      this.sweep(now);
      this.entries.set(key, { count: amount, since: now });
    }
  }

  /** Gives back one count, for an attempt that turned out to be the owner's. */
  remove(key: string, now: number): void {
    const entry = this.live(key, now);
    if (!entry) return;
    entry.count -= 1;
    if (entry.count <= 0) this.entries.delete(key);
  }

  clear(key: string): void {
    this.entries.delete(key);
  }

  get size(): number {
    return this.entries.size;
  }

  private live(key: string, now: number): { count: number; since: number } | undefined {
    const entry = this.entries.get(key);
    if (entry && now - entry.since >= this.windowMs) {
      this.entries.delete(key);
      return undefined;
    }
    return entry;
  }

  private sweep(now: number): void {
    if (now - this.lastSweep < this.windowMs / 10) return;
    this.lastSweep = now;
    for (const [key, entry] of this.entries) if (now - entry.since >= this.windowMs) this.entries.delete(key);
  }
}
