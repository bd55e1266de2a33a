import type { PresentationEventInput } from "@orvane/shared";
import type { Db } from "../database/database.ts";

/**
 * Keeps the viewings of items reps were shown and adds them to the running totals; viewings of
 * made-up or since-destroyed items are dropped. Answers how many were kept.
 */
export function recordViewings(db: Db, by: { deviceId: string; userId: string }, events: readonly PresentationEventInput[], at: string): Promise<number> {
  return db.transaction(async () => {
    let kept = 0;
    for (const event of events) {
      const shown = await db.get(
        "SELECT 1 AS shown FROM versions WHERE item_id = ? AND published_at IS NOT NULL AND (CAST(? AS TEXT) IS NULL OR id = ?) LIMIT 1",
        [event.itemId, event.versionId, event.versionId],
      );
      if (!shown) continue;
      await db.run(
        `INSERT INTO events (device_id, user_id, item_id, version_id, run_of_show_id, started_at, ended_at, dwell_ms, rep_rating, received_at)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
        [by.deviceId, by.userId, event.itemId, event.versionId, event.runOfShowId, event.startedAt, event.endedAt, event.dwellMs, event.repRating, at],
      );
      await db.run(
        `INSERT INTO event_totals (item_id, shows, dwell_ms_total) VALUES (?, 1, ?)
         ON CONFLICT (item_id) DO UPDATE SET shows = event_totals.shows + 1, dwell_ms_total = event_totals.dwell_ms_total + excluded.dwell_ms_total`,
        [event.itemId, event.dwellMs],
      );
      kept += 1;
    }
    return kept;
  });
}
