import { describe, expect, it } from "vitest";
import { formatClock, progressPercent } from "./scrub.ts";

describe("formatClock", () => {
  it.each([
    [0, "0:00"],
    [-5, "0:00"],
    [Number.NaN, "0:00"],
    [Number.POSITIVE_INFINITY, "0:00"],
    [0.99, "0:00"],
    [59.9, "0:59"],
    [92.9, "1:32"],
    [3599.9, "59:59"],
    [3600, "1:00:00"],
    [3723, "1:02:03"],
    [36_000, "10:00:00"],
  ])("%s → %s", (seconds, text) => {
    expect(formatClock(seconds)).toBe(text);
  });
});

describe("progressPercent", () => {
  it.each([
    [5, 0, 0],
    [5, -3, 0],
    [5, Number.NaN, 0],
    [Number.NaN, 10, 0],
    [5, Number.POSITIVE_INFINITY, 0],
    [11, 10, 100],
    [-1, 10, 0],
    [2.5, 10, 25],
  ])("%s of %s → %s", (current, duration, percent) => {
    expect(progressPercent(current, duration)).toBe(percent);
  });
});
