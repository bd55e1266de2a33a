import { emptyBuyerContext, zItemTags, type BuyerContext, type ManifestItem } from "@orvane/shared";
import { describe, expect, it } from "vitest";
import { suggestRunOfShow } from "../src/services/suggest.ts";

function item(id: string, runtimeSeconds: number, tags: { facets?: object; signals?: object } = {}, clientName: string | null = null): ManifestItem {
  return {
    itemId: id,
    title: id,
    kind: "video",
    summary: null,
    clientName,
    status: "published",
    currentVersionId: `${id}-v1`,
    versionNo: 1,
    changelog: "First version",
    publishedAt: null,
    updatedAt: "2026-03-01T09:00:00.000Z",
    tags: zItemTags.parse({ facets: tags.facets ?? {}, signals: tags.signals ?? {} }),
    artifacts: [],
    presentationArtifactId: `${id}-a`,
    payloadBytes: 1,
    runtimeMs: runtimeSeconds * 1000,
  };
}

function context(fields: Partial<BuyerContext>): BuyerContext {
  return { ...emptyBuyerContext(), ...fields };
}

describe("suggestions", () => {
  it("leaves out items tagged for another sector but keeps untagged general material", () => {
    const plan = suggestRunOfShow(
      [item("health", 60, { facets: { sectors: ["healthcare"] } }), item("sports", 60, { facets: { sectors: ["sports"] } }), item("general", 60)],
      context({ sector: "healthcare" }),
    );
    expect(plan.slots.map((slot) => slot.itemId).sort()).toEqual(["general", "health"]);
    expect(plan.slots.find((slot) => slot.itemId === "health")?.reason).toContain("tagged for Healthcare");
  });

  it("fills the meeting without running over, and says when the catalogue cannot fill it", () => {
    const items = [item("a", 600), item("b", 500), item("c", 400), item("d", 300)];
    const plan = suggestRunOfShow(items, context({ meetingMinutes: 20 }));
    expect(plan.targetSeconds).toBe(1200);
    expect(plan.slots.map((slot) => slot.itemId).sort()).toEqual(["a", "b"]);
    expect(plan.totalSeconds).toBe(1100);
    expect(plan.notes).toEqual([]);

    const thin = suggestRunOfShow([item("short", 120)], context({ meetingMinutes: 30 }));
    expect(thin.totalSeconds).toBe(120);
    expect(thin.notes[0]).toContain("only about 2 of the 30 minutes");
  });

  it("orders a hook first and the strongest closer last, each with a reason", () => {
    const plan = suggestRunOfShow(
      [
        item("opener", 60, { signals: { wowFactor: 5, dealCloser: 1 } }),
        item("closer", 60, { signals: { wowFactor: 1, dealCloser: 5 } }),
        item("proof", 60, { signals: { answersObjection: ["budget"] } }),
      ],
      context({ objections: ["budget"] }),
    );
    expect(plan.slots.map((slot) => [slot.itemId, slot.arc])).toEqual([
      ["opener", "hook"],
      ["proof", "proof"],
      ["closer", "close"],
    ]);
    expect(plan.slots[1]?.reason).toBe("Proof point: it answers the budget objection.");
    for (const slot of plan.slots) expect(slot.reason).toMatch(/^[A-Z].*\.$/);
  });

  it("clamps out-of-range scores so they cannot outweigh a real match", () => {
    const inflated = item("inflated", 240);
    inflated.tags.signals.crowdPleaser = 99;
    const fits = item("fits", 240, { signals: { audienceFit: ["technical"], answersObjection: ["tech-risk"], crowdPleaser: 1 } });
    const plan = suggestRunOfShow([inflated, fits], context({ audience: "technical", objections: ["tech-risk"], meetingMinutes: 5 }));
    expect(plan.slots.map((slot) => slot.itemId)).toEqual(["fits"]);
  });

  it.each([
    ["an empty catalogue", [], context({}), "Nothing is published yet"],
    ["no item in the wanted sector", [item("x", 60, { facets: { sectors: ["sports"] } })], context({ sector: "healthcare" }), "Nothing in the catalogue matches"],
    ["nothing judged for this meeting", [item("x", 60)], context({ audience: "procurement" }), "strongest general items"],
    ["items all longer than the meeting", [item("x", 900)], context({ meetingMinutes: 5 }), "runs longer than the 5-minute meeting"],
  ])("notes %s", (_case, items, buyer, note) => {
    expect(suggestRunOfShow(items, buyer).notes.join(" ")).toContain(note);
  });

  it("keeps one item per client when asked", () => {
    const plan = suggestRunOfShow([item("a", 60, {}, "Acme"), item("b", 60, {}, "ACME "), item("c", 60, {}, null)], context({}), { uniqueClients: true });
    expect(plan.slots).toHaveLength(2);
  });
});
