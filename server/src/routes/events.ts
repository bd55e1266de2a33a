import {
  zPresentationEventBatch,
  zPresentationEventInput,
  zPresentationEventResult,
  type PresentationEventInput,
  type PresentationEventResult,
  type RefusedEvent,
} from "@orvane/shared";
import type { FastifyInstance } from "fastify";
import type { ServerContext } from "../context.ts";
import { isoAt } from "../iso-time.ts";
import { Refusal } from "../errors.ts";
import { sessionOf } from "../http.ts";
import { WindowCounter } from "../limits/window-counter.ts";
import { recordViewings } from "../services/viewings.ts";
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
  const perDevice = new WindowCounter(ctx.db, "events:device", HOUR_MS, EVENTS_PER_DEVICE_PER_HOUR);
  const perAccount = new WindowCounter(ctx.db, "events:account", HOUR_MS, EVENTS_PER_ACCOUNT_PER_HOUR);

  const route = { config: { role: "rep" }, schema: { response: { 200: zPresentationEventResult } } } as const;
  app.post("/api/events", route, async (request): Promise<PresentationEventResult> => {
    const { user, deviceId } = sessionOf(request);
    const { events } = parseBody(zPresentationEventBatch, request.body);
    const now = ctx.now();
    // Counted before anything is read, refused events too: checking them is work the sender asked for.
    await ctx.db.transaction(async () => {
      if (!(await perDevice.take(deviceId, now, events.length))) {
        throw new Refusal(429, "This device has sent more viewings than an hour of meetings holds. They will be sent again later.");
      }
      if (!(await perAccount.take(user.id, now, events.length))) {
        throw new Refusal(429, "This account has sent more viewings than an hour of meetings holds. They will be sent again later.");
      }
    });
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
    const accepted = await recordViewings(ctx.db, { deviceId, userId: user.id }, wellFormed, at);
    return { accepted, ignored: wellFormed.length - accepted, refused };
  });
}
