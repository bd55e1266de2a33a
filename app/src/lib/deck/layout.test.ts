import { describe, expect, it } from "vitest";
import { clampPage, fitScale, pageAtCenter, pageForArrival, type BoxSize, type FitMode } from "./layout.ts";

const size = (width: number, height: number): BoxSize => ({ width, height });

describe("fitScale", () => {
  it.each<[string, BoxSize, BoxSize, FitMode | undefined, number | null]>([
    ["an unmeasured box", size(0, 720), size(1280, 720), undefined, null],
    ["a box of no height, filling the width", size(1280, 0), size(640, 360), "width", 2],
    ["a box of no height, containing", size(1280, 0), size(640, 360), "contain", null],
    ["a page of no width", size(1280, 720), size(0, 720), "width", null],
    ["a page of no height", size(1280, 720), size(1280, 0), "width", null],
    ["a box wider than the page's shape (height limits)", size(2000, 720), size(1280, 720), "contain", 1],
    ["a box taller than the page's shape (width limits)", size(640, 2000), size(1280, 720), "contain", 0.5],
    ["a tall box filling the width", size(640, 2000), size(1280, 720), "width", 0.5],
    ["not-a-number width", size(Number.NaN, 720), size(1280, 720), "width", null],
  ])("%s", (_case, box, page, mode, expected) => {
    expect(fitScale(box, page, mode)).toBe(expected);
  });
});

describe("pageAtCenter", () => {
  const bands = [
    { top: 0, bottom: 100 },
    { top: 114, bottom: 214 },
    { top: 228, bottom: 328 },
  ];
  it.each<[string, number, number]>([
    ["inside the first page", 50, 0],
    ["on a page's top edge", 114, 1],
    ["on a page's bottom edge (belongs to the gap)", 100, 0],
    ["in a gap, an exact tie goes to the earlier page", 107, 0],
    ["in a gap, nearer the next page", 110, 1],
    ["above every page", -40, 0],
    ["below every page", 900, 2],
  ])("%s", (_case, center, expected) => {
    expect(pageAtCenter(bands, center)).toBe(expected);
  });

  it("has no answer without pages", () => {
    expect(pageAtCenter([], 10)).toBeNull();
  });
});

describe("clampPage", () => {
  it.each<[number, number, number]>([
    [0, 10, 1],
    [11, 10, 10],
    [2.5, 10, 3],
    [2.4, 10, 2],
    [Number.NaN, 10, 1],
    [Infinity, 10, 1],
    [5, 0, 1],
    [5, Number.NaN, 1],
    [5, 4.7, 4],
    [7, 10, 7],
  ])("(%s, %s) is page %s", (page, count, expected) => {
    expect(clampPage(page, count)).toBe(expected);
  });
});

describe("pageForArrival", () => {
  it.each<[string, string | null, number, string | null | undefined, number]>([
    ["the same deck keeps its page", "deck-1", 14, "deck-1", 14],
    ["another item starts at page 1", "deck-2", 14, "deck-1", 1],
    ["two absent ids count as the same", null, 6, undefined, 6],
    ["an arriving item after nothing starts at page 1", "deck-1", 6, null, 1],
  ])("%s", (_case, itemId, deckPage, shown, expected) => {
    expect(pageForArrival({ itemId, deckPage }, shown)).toBe(expected);
  });
});
