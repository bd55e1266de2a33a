import type { Db } from "../database/database.ts";

/**
 * Counts events per key within a fixed window that opens at a key's first event. The counts live
 * in the database, so every API process in front of it counts against the same limit; a count is
 * taken in one statement, so two processes taking the last place at once cannot both get it.
 */
export class WindowCounter {
  constructor(
    private readonly db: Db,
    /** Names this counter among the others in the table. */
    private readonly scope: string,
    private readonly windowMs: number,
    private readonly limit: number,
  ) {}

  /** Counts `amount` more against the key, unless that would take it past its limit: then counts nothing and answers false. */
  async take(key: string, now: number, amount = 1): Promise<boolean> {
    if (amount > this.limit) return false;
    const row = await this.db.get<{ count: number }>(
      `INSERT INTO limit_counts (scope, key, count, until_ms) VALUES (?, ?, ?, ?)
       ON CONFLICT (scope, key) DO UPDATE SET
         count = CASE WHEN limit_counts.until_ms <= ? THEN excluded.count ELSE limit_counts.count + excluded.count END,
         until_ms = CASE WHEN limit_counts.until_ms <= ? THEN excluded.until_ms ELSE limit_counts.until_ms END
       WHERE limit_counts.until_ms <= ? OR limit_counts.count + excluded.count <= ?
       RETURNING count`,
      [this.scope, key, amount, now + this.windowMs, now, now, now, this.limit],
    );
    return row !== undefined;
  }

  /** Gives back one count, for an attempt that turned out to be the owner's. */
  async giveBack(key: string, now: number): Promise<void> {
    await this.db.run("UPDATE limit_counts SET count = count - 1 WHERE scope = ? AND key = ? AND until_ms > ? AND count > 0", [this.scope, key, now]);
  }

  async clear(key: string): Promise<void> {
    await this.db.run("DELETE FROM limit_counts WHERE scope = ? AND key = ?", [this.scope, key]);
  }
}

/** Counts whose window has closed say nothing any more; without this a flood of made-up keys would grow the table for ever. */
export async function sweepClosedWindows(db: Db, now: number): Promise<void> {
  await db.run("DELETE FROM limit_counts WHERE until_ms <= ?", [now]);
}
