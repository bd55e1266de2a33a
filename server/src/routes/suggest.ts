import { zRunOfShowSuggestion, zSuggestRunOfShowRequest } from "@orvane/shared";
import type { FastifyInstance } from "fastify";
import type { ServerContext } from "../context.ts";
import { suggestRunOfShow } from "../services/suggest.ts";
import { parseBody } from "../validation.ts";

export function registerSuggest(app: FastifyInstance, ctx: ServerContext): void {
  app.post("/api/run-of-shows/suggest", { config: { role: "rep" }, schema: { response: { 200: zRunOfShowSuggestion } } }, async (request) => {
    const body = parseBody(zSuggestRunOfShowRequest, request.body);
    return suggestRunOfShow((await ctx.manifests.current()).manifest.items, body.context, {
      maxPerServiceLine: body.maxPerServiceLine,
      uniqueClients: body.uniqueClients,
    });
  });
}
