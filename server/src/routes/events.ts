import { zPresentationEventRequest, type BodyRefusal, type PresentationEventRequest } from "@orvane/shared";
import type { FastifyInstance } from "fastify";
import { isoAt, type ServerContext } from "../context.ts";
import { Refusal, VALIDATION_SENTENCE } from "../errors.ts";
import { sessionOf } from "../http.ts";
import { WindowCounter } from "../limits/window-counter.ts";
import { parseBody } from "../validation.ts";

/** Far more than a day of meetings; a device past it is replaying or inventing viewings. */
const EVENTS_PER_DEVICE_PER_HOUR = 2000;
const HOUR_MS = 60 * 60 * 1000;
/** Laptop clocks drift; a viewing dated further ahead than this did not happen yet. */
const CLOCK_SKEW_MS = 24 * HOUR_MS;
const MAX_DWELL_MS = 24 * HOUR_MS;
const EARLIEST = Date.parse("2000-01-01T00:00:00Z");
const TIMESTAMP = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?(Z|[+-]\d{2}:\d{2})$/;

type PresentationEvent = PresentationEventRequest["events"][number];

function readTimestamp(text: string, now: number): number | null {
  if (!TIMESTAMP.test(text)) return null;
  const at = Date.parse(text);
  return Number.isFinite(at) && at >= EARLIEST && at <= now + CLOCK_SKEW_MS ? at : null;
}

function eventRefusals(events: readonly PresentationEvent[], now: number): BodyRefusal[] {
  const refusals: BodyRefusal[] = [];
  events.forEach((event, index) => {
    const started = readTimestamp(event.startedAt, now);
    const ended = readTimestamp(event.endedAt, now);
    if (started === null) refusals.push({ path: `events.${index}.startedAt`, message: "A viewing starts at a date and time that has passed" });
    if (ended === null) refusals.push({ path: `events.${index}.endedAt`, message: "A viewing ends at a date and time that has passed" });
    else if (started !== null && ended < started) refusals.push({ path: `events.${index}.endedAt`, message: "A viewing cannot end before it starts" });
    if (event.dwellMs > MAX_DWELL_MS) refusals.push({ path: `events.${index}.dwellMs`, message: "A viewing lasts less than a day" });
  });
  return refusals;
}

export function registerEvents(app: FastifyInstance, ctx: ServerContext): void {
  const perDevice = new WindowCounter(HOUR_MS, EVENTS_PER_DEVICE_PER_HOUR);
  const everPublished = ctx.db.prepare(
    "SELECT 1 FROM versions WHERE item_id = ? AND published_at IS NOT NULL AND (? IS NULL OR id = ?) LIMIT 1",
  );
  const insert = ctx.db.prepare(
    `INSERT INTO events (device_id, user_id, item_id, version_id, run_of_show_id, started_at, ended_at, dwell_ms, rep_rating, received_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  );
  const addToTotals = ctx.db.prepare(
    `INSERT INTO event_totals (item_id, shows, dwell_ms_total) VALUES (?, 1, ?)
     ON CONFLICT (item_id) DO UPDATE SET shows = shows + 1, dwell_ms_total = dwell_ms_total + excluded.dwell_ms_total`,
  );

  app.post("/api/events", async (request) => {
    const { user, deviceId } = sessionOf(request);
    const { events } = parseBody(zPresentationEventRequest, request.body);
    const now = ctx.now();
    const refusals = eventRefusals(events, now);
    if (refusals.length > 0) throw new Refusal(400, VALIDATION_SENTENCE, refusals);
    if (perDevice.exhausted(deviceId, now, events.length)) {
      throw new Refusal(429, "This device has sent more viewings than an hour of meetings holds. They will be sent again later.");
    }
    perDevice.add(deviceId, now, events.length);
    const at = isoAt(now);
    // The device comes from the token, never from the body, so nobody can speak for another laptop.
    // Viewings of items reps were never shown (made-up or since-destroyed ids) are not kept.
    const accepted = ctx.db.transaction(() => {
      let kept = 0;
      for (const event of events) {
        if (!everPublished.get(event.itemId, event.versionId, event.versionId)) continue;
        insert.run(deviceId, user.id, event.itemId, event.versionId, event.runOfShowId, event.startedAt, event.endedAt, event.dwellMs,
          event.repRating, at);
        addToTotals.run(event.itemId, event.dwellMs);
        kept += 1;
      }
      return kept;
    })();
    return { accepted, ignored: events.length - accepted };
  });
}
