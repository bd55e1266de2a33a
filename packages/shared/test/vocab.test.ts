import { describe, expect, it } from "vitest";
import {
  facetOptions,
  facetVocabulary,
  humanize,
  isFacetKey,
  isFacetOptionPickable,
  REGIONS,
  SECTOR_LABELS,
  slugifyFacetValue,
} from "../src/index.ts";

describe("humanize", () => {
  it.each([
    ["end-user", "END User"],
    ["web3", "Web3"],
    ["500k-1m", "500k 1M"],
    ["c-suite", "C Suite"],
    ["pre-launch", "PRE Launch"],
    ["a--b", "A  B"],
    ["super_admin", "Super_admin"],
    ["", ""],
  ])("%j reads %j", (slug, label) => expect(humanize(slug)).toBe(label));

  it("labels the shipped sectors", () => expect(SECTOR_LABELS["marketing-ad-creative"]).toBe("Marketing AD Creative"));
});

describe("slugifyFacetValue", () => {
  it.each([
    ["  Hospitality & Leisure  ", "hospitality-leisure"],
    ["!!! ?? ##", ""],
    ["a".repeat(60), "a".repeat(48)],
    [`${"a".repeat(47)} b`, "a".repeat(47)],
    ["Café Society", "caf-society"],
    ["", ""],
  ])("%j becomes %j", (typed, slug) => expect(slugifyFacetValue(typed)).toBe(slug));
});

describe("facet vocabulary and options", () => {
  it("offers shipped, then added, then in-use values, skipping empties and repeats", () => {
    expect(facetVocabulary("regions", ["middle-east"], ["uae", "", "latam"])).toEqual([
      ...REGIONS,
      "middle-east",
      "latam",
    ]);
  });

  it("counts values, marks added ones and keeps values only items carry", () => {
    const options = facetOptions("regions", ["middle-east"], new Map([["latam", 2], ["uae", 4]]));
    expect(options.find((o) => o.value === "uae")).toEqual({ value: "uae", count: 4, added: false });
    expect(options.find((o) => o.value === "usa")).toEqual({ value: "usa", count: 0, added: false });
    expect(options.find((o) => o.value === "middle-east")).toEqual({ value: "middle-east", count: 0, added: true });
    expect(options.at(-1)).toEqual({ value: "latam", count: 2, added: false });
    expect(facetOptions("sectors", [], { web3: 1 }).find((o) => o.value === "web3")?.count).toBe(1);
  });

  it("treats missing lists and counts as empty", () => {
    expect(facetVocabulary("regions", null, null)).toEqual([...REGIONS]);
    expect(facetOptions("regions", null, null).every((o) => o.count === 0 && !o.added)).toBe(true);
  });

  it.each([
    [0, false, false],
    [0, true, true],
    [3, false, true],
  ])("an option counted %i, applied %s, is pickable: %s", (count, applied, pickable) => {
    expect(isFacetOptionPickable({ value: "uae", count, added: false }, applied)).toBe(pickable);
  });

  it.each([
    ["sectors", true],
    ["regions", true],
    ["deliveryTypes", false],
    ["constructor", false],
  ])("isFacetKey(%j) is %s", (text, expected) => expect(isFacetKey(text)).toBe(expected));
});
