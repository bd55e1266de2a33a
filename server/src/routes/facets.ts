import {
  BUILT_IN_FACETS,
  FACET_KEYS,
  FACET_LABELS,
  slugifyFacetValue,
  zFacetAddition,
  zFacetList,
  zFacetRemoval,
} from "@orvane/shared";
import type { FastifyInstance } from "fastify";
import { z } from "zod";
import type { ServerContext } from "../context.ts";
import { isoAt } from "../iso-time.ts";
import { fieldRefusal, Refusal } from "../errors.ts";
import { addedFacets, addFacetValue, itemsWearing, removeFacetValue } from "../services/facets.ts";
import { parseBody } from "../validation.ts";

const zFacetRequest = z.object({
  facet: z.enum(FACET_KEYS, { error: "Choose sectors, serviceLines or regions" }),
  value: z.string({ error: "Type a value" }).min(1, { error: "Type a value" }).max(200, { error: "That value is too long" }),
});

/** Letters with accents keep their base letter ("Île-de-France" is `ile-de-france`, not `le-de-france`). */
function facetSlug(typed: string): string {
  return slugifyFacetValue(typed.normalize("NFKD").replace(/\p{M}/gu, ""));
}

export function registerFacets(app: FastifyInstance, ctx: ServerContext): void {
  app.get("/api/facets", { config: { role: "rep" }, schema: { response: { 200: zFacetList } } }, async () => ({ added: await addedFacets(ctx.db) }));

  app.post("/api/facets", { config: { role: "admin" }, schema: { response: { 200: zFacetAddition } } }, async (request) => {
    const { facet, value: typed } = parseBody(zFacetRequest, request.body);
    const value = facetSlug(typed);
    if (value === "") throw fieldRefusal("value", "A value needs at least one letter or digit");
    if (BUILT_IN_FACETS[facet].includes(value)) return { facet, value, added: false };
    return { facet, value, added: await addFacetValue(ctx.db, facet, value, isoAt(ctx.now())) };
  });

  app.delete("/api/facets", { config: { role: "admin" }, schema: { response: { 200: zFacetRemoval } } }, async (request) => {
    const { facet, value: typed } = parseBody(zFacetRequest, request.body);
    // The value as typed or as stored: both name the same slug.
    const value = facetSlug(typed);
    if (value === "") throw fieldRefusal("value", "A value needs at least one letter or digit");
    if (BUILT_IN_FACETS[facet].includes(value)) {
      throw new Refusal(409, `“${value}” ships with the app, so it cannot be removed from the ${FACET_LABELS[facet].toLowerCase()} values.`);
    }
    const usedBy = await itemsWearing(ctx.db, facet, value);
    if (usedBy > 0) {
      const items = usedBy === 1 ? "1 item still carries it" : `${usedBy} items still carry it`;
      throw new Refusal(409, `“${value}” cannot be removed: ${items}. Take it off ${usedBy === 1 ? "that item" : "those items"} first.`);
    }
    return { removed: await removeFacetValue(ctx.db, facet, value), usedBy };
  });
}
