import { zPresentationEventRequest } from "@orvane/shared";
import type { FastifyInstance } from "fastify";
import { isoAt, type ServerContext } from "../context.ts";
import { sessionOf } from "../http.ts";
import { parseBody } from "../validation.ts";

export function registerEvents(app: FastifyInstance, ctx: ServerContext): void {
  app.post("/api/events", async (request) => {
    const { user, deviceId } = sessionOf(request);
    const { events } = parseBody(zPresentationEventRequest, request.body);
    const insert = ctx.db.prepare(
      `INSERT INTO events (device_id, user_id, item_id, version_id, run_of_show_id, started_at, ended_at, dwell_ms, rep_rating, received_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    );
    const at = isoAt(ctx.now());
    // The device comes from the token, never from the body, so nobody can speak for another laptop.
    ctx.db.transaction(() => {
      for (const event of events) {
        insert.run(deviceId, user.id, event.itemId, event.versionId, event.runOfShowId, event.startedAt, event.endedAt, event.dwellMs,
          event.repRating, at);
      }
    })();
    return { accepted: events.length };
  });
}
