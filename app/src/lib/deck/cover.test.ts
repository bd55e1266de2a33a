import { describe, expect, it } from "vitest";
import { COVER_WIDTH, coverScale } from "./cover.ts";

describe("coverScale", () => {
  it.each<[string, number, number | undefined, number]>([
    ["a widescreen page to the card width", 640, undefined, COVER_WIDTH / 640],
    ["an explicit width", 800, 400, 0.5],
    ["a page of no width is drawn at its own size", 0, undefined, 1],
    ["a negative width", -10, undefined, 1],
    ["an unknown width", Number.NaN, undefined, 1],
    ["an infinite width", Infinity, undefined, 1],
  ])("%s", (_case, pageWidth, width, expected) => {
    expect(coverScale(pageWidth, width)).toBe(expected);
  });
});
