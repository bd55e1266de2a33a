import { zSuggestRunOfShowRequest } from "@orvane/shared";
import type { FastifyInstance } from "fastify";
import type { ServerContext } from "../context.ts";
import { sessionOf } from "../http.ts";
import { suggestRunOfShow } from "../services/suggest.ts";
import { parseBody } from "../validation.ts";

export function registerSuggest(app: FastifyInstance, ctx: ServerContext): void {
  app.post("/api/run-of-shows/suggest", async (request) => {
    sessionOf(request);
    const body = parseBody(zSuggestRunOfShowRequest, request.body);
    return suggestRunOfShow((await ctx.manifests.current()).manifest.items, body.context, {
      maxPerServiceLine: body.maxPerServiceLine,
      uniqueClients: body.uniqueClients,
    });
  });
}
