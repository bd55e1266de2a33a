import { describe, expect, it } from "vitest";
import { hasMeasurements, mergeMeasurements, NO_MEASUREMENTS, type Measurements } from "../src/index.ts";

const held: Measurements = { durationMs: 360_000, width: 1920, height: 1080, pageCount: null };

describe("merging readings", () => {
  it.each([
    ["all null", NO_MEASUREMENTS, held],
    ["a zero duration", { durationMs: 0 }, held],
    ["a fractional duration", { durationMs: 359_999.6 }, held],
    ["a half rounds up", { durationMs: 1.5 }, { ...held, durationMs: 2 }],
    ["a new page count", { pageCount: 12 }, { ...held, pageCount: 12 }],
    ["odd numbers", { width: Number.NaN, height: Number.POSITIVE_INFINITY, durationMs: -4 }, held],
    ["nothing", undefined, held],
    ["null", null, held],
  ])("incoming %s", (_label, incoming, expected) => expect(mergeMeasurements(held, incoming)).toEqual(expected));

  it("passes held readings through the same test", () => {
    expect(mergeMeasurements({ durationMs: 0, width: 640, height: -1, pageCount: 3 })).toEqual({
      durationMs: null,
      width: 640,
      height: null,
      pageCount: 3,
    });
    expect(mergeMeasurements(null, null)).toEqual(NO_MEASUREMENTS);
  });
});

describe("hasMeasurements", () => {
  it.each([
    [NO_MEASUREMENTS, false],
    [{ ...NO_MEASUREMENTS, width: 1920 }, false],
    [{ ...NO_MEASUREMENTS, width: 1920, height: 1080 }, true],
    [{ ...NO_MEASUREMENTS, durationMs: 1 }, true],
    [{ ...NO_MEASUREMENTS, pageCount: 4 }, true],
    [{ ...NO_MEASUREMENTS, pageCount: 0 }, false],
  ])("%j: %s", (readings, expected) => expect(hasMeasurements(readings)).toBe(expected));
});
