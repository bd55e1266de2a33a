import { describe, expect, it } from "vitest";
import { emptyBuyerContext, emptyLocalState, localVersionOf } from "../src/index.ts";

describe("empty values", () => {
  it("a buyer context defaults to a 30-minute meeting with nothing chosen", () => {
    expect(emptyBuyerContext()).toEqual({
      sector: null,
      serviceLine: null,
      audience: null,
      projectStage: null,
      region: null,
      budgetBand: null,
      objections: [],
      meetingMinutes: 30,
    });
    expect(emptyBuyerContext(90).meetingMinutes).toBe(90);
  });

  it("a device that never synced holds nothing", () => {
    expect(emptyLocalState()).toEqual({
      catalogContentHash: null,
      catalogRevision: 0,
      versions: {},
      pinned: [],
      lastSyncAt: null,
    });
  });

  it("an item id that names an inherited property has no record", () => {
    expect(localVersionOf(emptyLocalState(), "constructor")).toBeUndefined();
    expect(localVersionOf(emptyLocalState(), "__proto__")).toBeUndefined();
  });
});
