import {
  zPresentationEventBatch,
  zPresentationEventInput,
  zPresentationEventResult,
  type PresentationEventInput,
  type PresentationEventResult,
  type RefusedEvent,
} from "@orvane/shared";
import type { FastifyInstance } from "fastify";
import { isoAt, type ServerContext } from "../context.ts";
import { Refusal } from "../errors.ts";
import { sessionOf } from "../http.ts";
import { WindowCounter } from "../limits/window-counter.ts";
import { parseBody } from "../validation.ts";

/** Far more than a day of meetings; a device past it is replaying or inventing viewings. */
const EVENTS_PER_DEVICE_PER_HOUR = 2000;
/**
 * Two busy laptops' worth. Devices cost a sign-in, so without a bound per account one person
 * signing in again and again would multiply the device bound.
 */
const EVENTS_PER_ACCOUNT_PER_HOUR = 2 * EVENTS_PER_DEVICE_PER_HOUR;
const HOUR_MS = 60 * 60 * 1000;
/** Laptop clocks drift; a viewing dated further ahead than this did not happen yet. */
const CLOCK_SKEW_MS = 24 * HOUR_MS;
const MAX_DWELL_MS = 24 * HOUR_MS;
const EARLIEST = Date.parse("2000-01-01T00:00:00Z");
const TIMESTAMP = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?(Z|[+-]\d{2}:\d{2})$/;

function readTimestamp(text: string, now: number): number | null {
  if (!TIMESTAMP.test(text)) return null;
  const at = Date.parse(text);
  return Number.isFinite(at) && at >= EARLIEST && at <= now + CLOCK_SKEW_MS ? at : null;
}

function timeProblems(event: PresentationEventInput, now: number): string[] {
  const problems: string[] = [];
  const started = readTimestamp(event.startedAt, now);
  const ended = readTimestamp(event.endedAt, now);
  if (started === null) problems.push("A viewing starts at a date and time that has passed");
  if (ended === null) problems.push("A viewing ends at a date and time that has passed");
  else if (started !== null && ended < started) problems.push("A viewing cannot end before it starts");
  if (event.dwellMs > MAX_DWELL_MS) problems.push("A viewing lasts less than a day");
  return problems;
}

/** Each event on its own: a well-formed one, or the sentence that says why it cannot be kept. */
function readEvent(raw: unknown, now: number): { event: PresentationEventInput } | { problems: string[] } {
  const parsed = zPresentationEventInput.safeParse(raw);
  if (!parsed.success) return { problems: parsed.error.issues.map((issue) => issue.message) };
  const problems = timeProblems(parsed.data, now);
  return problems.length > 0 ? { problems } : { event: parsed.data };
}

export function registerEvents(app: FastifyInstance, ctx: ServerContext): void {
  const perDevice = new WindowCounter(HOUR_MS, EVENTS_PER_DEVICE_PER_HOUR);
  const perAccount = new WindowCounter(HOUR_MS, EVENTS_PER_ACCOUNT_PER_HOUR);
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

  const route = { config: { role: "rep" }, schema: { response: { 200: zPresentationEventResult } } } as const;
  app.post("/api/events", route, async (request): Promise<PresentationEventResult> => {
    const { user, deviceId } = sessionOf(request);
    const { events } = parseBody(zPresentationEventBatch, request.body);
    const now = ctx.now();
    // Counted before anything is read, refused events too: checking them is work the sender asked for.
    if (perDevice.exhausted(deviceId, now, events.length)) {
      throw new Refusal(429, "This device has sent more viewings than an hour of meetings holds. They will be sent again later.");
    }
    if (perAccount.exhausted(user.id, now, events.length)) {
      throw new Refusal(429, "This account has sent more viewings than an hour of meetings holds. They will be sent again later.");
    }
    perDevice.add(deviceId, now, events.length);
    perAccount.add(user.id, now, events.length);
    const refused: RefusedEvent[] = [];
    const wellFormed: PresentationEventInput[] = [];
    events.forEach((raw, index) => {
      const reading = readEvent(raw, now);
      if ("event" in reading) wellFormed.push(reading.event);
      else refused.push({ index, message: `${reading.problems.join(". ")}.` });
    });
    const at = isoAt(now);
    // The device comes from the token, never from the body, so nobody can speak for another laptop.
    // Viewings of items reps were never shown (made-up or since-destroyed ids) are not kept.
    const accepted = ctx.db.transaction(() => {
      let kept = 0;
      for (const event of wellFormed) {
        if (!everPublished.get(event.itemId, event.versionId, event.versionId)) continue;
        insert.run(deviceId, user.id, event.itemId, event.versionId, event.runOfShowId, event.startedAt, event.endedAt, event.dwellMs,
          event.repRating, at);
        addToTotals.run(event.itemId, event.dwellMs);
        kept += 1;
      }
      return kept;
    })();
    return { accepted, ignored: wellFormed.length - accepted, refused };
  });
}
