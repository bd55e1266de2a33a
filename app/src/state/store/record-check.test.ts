import { keepsRule, zCatalogManifest } from "@orvane/shared";
import { describe, expect, it } from "vitest";
import { z } from "zod";
import { item, manifest } from "../testing/fixtures.ts";

const count = z.number().int().nonnegative();
const slug = z.string().regex(/^[a-z0-9-]{1,48}$/);
const entry = z.object({ id: z.string(), size: count, note: z.string().nullable(), tag: slug.optional() });
const removed = z.array(z.string()).nullish().transform((list) => list ?? []);

describe("judging a value against its rule without copying it", () => {
  it.each<[string, z.ZodType, unknown, boolean]>([
    ["a whole count", count, 3, true],
    ["a count with a fraction", count, 1.5, false],
    ["a count below zero", count, -1, false],
    ["a number that is not finite", z.number(), Number.POSITIVE_INFINITY, false],
    ["a slug", slug, "real-estate", true],
    ["a slug with a capital", slug, "Real-estate", false],
    ["a word of the rule", z.enum(["deck", "video"]), "deck", true],
    ["a word outside the rule", z.enum(["deck", "video"]), "poster", false],
    ["one of two literals", z.union([z.literal(1), z.literal(-1)]), -1, true],
    ["a literal outside the union", z.union([z.literal(1), z.literal(-1)]), 5, false],
    ["a record with a field left out that may be", entry, { id: "a", size: 1, note: null }, true],
    ["a record with a field the rule does not name", entry, { id: "a", size: 1, note: "n", extra: true }, true],
    ["a record missing a field it needs", entry, { id: "a", size: 1 }, false],
    ["a record with one bad field deep inside", z.record(z.string(), z.array(entry)), { x: [{ id: "a", size: 1, note: null, tag: "A" }] }, false],
    ["a list where a record is wanted", entry, [], false],
    ["a list too long", z.array(z.string()).max(1), ["a", "b"], false],
    ["a value a transform gives back as it is", removed, ["a"], true],
    // The rule would put its own list in place of these, so the value as read is not what it gives.
    ["a value a transform replaces", removed, null, false],
    ["a value left out that the rule would default", z.object({ n: z.number().default(0) }), {}, false],
    ["a rule this reading does not know", z.tuple([z.string()]), ["a"], false],
    ["a check this reading does not know", z.string().email(), "a@example.test", false],
  ])("%s", (_case, rule, value, kept) => {
    expect(keepsRule(rule, value)).toBe(kept);
    // A yes is never wrong: the rule accepts the value and gives back the same fields.
    if (!kept) return;
    const parsed: unknown = rule.parse(value);
    if (typeof value === "object" && value !== null) expect(value).toMatchObject(parsed as object);
    else expect(parsed).toBe(value);
  });

  it("keeps a whole catalogue as the server gave it", () => {
    const catalogue = zCatalogManifest.parse(JSON.parse(JSON.stringify(manifest([item({ id: "a" }), item({ id: "b", kind: "video" })]))));
    expect(keepsRule(zCatalogManifest, catalogue)).toBe(true);
    expect(keepsRule(zCatalogManifest, { ...catalogue, items: [{ ...catalogue.items[0], kind: "poster" }] })).toBe(false);
  });
});
