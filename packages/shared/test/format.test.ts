import { describe, expect, it } from "vitest";
import { compareVersions, formatBytes, formatClock, formatDurationMs, formatRelative } from "../src/index.ts";

describe("formatBytes", () => {
  it.each([
    [1, undefined, "1 B"],
    [1023, undefined, "1023 B"],
    [1024, undefined, "1.0 KB"],
    [1280, undefined, "1.3 KB"],
    [1536, undefined, "1.5 KB"],
    [1_048_575, undefined, "1024.0 KB"],
    [1_048_576, undefined, "1.0 MB"],
    [1024 ** 3, undefined, "1.0 GB"],
    [1024 ** 5, undefined, "1024.0 TB"],
    [1536, 2, "1.50 KB"],
    [1536, 0, "2 KB"],
    [1536, -3, "2 KB"],
    [Number.NaN, undefined, "0 B"],
    [0, undefined, "0 B"],
    [-5, undefined, "0 B"],
  ])("%d bytes with %s decimals read %j", (bytes, decimals, text) => expect(formatBytes(bytes, decimals)).toBe(text));
});

describe("durations and clocks", () => {
  it.each([
    [499, "0:00"],
    [500, "0:01"],
    [59_500, "1:00"],
    [180_000, "3:00"],
    [3_599_499, "59:59"],
    [3_600_000, "1:00:00"],
    [36_000_000, "10:00:00"],
    [Number.NaN, "0:00"],
    [-1, "0:00"],
    [Number.POSITIVE_INFINITY, "0:00"],
  ])("%d ms reads %j", (ms, text) => expect(formatDurationMs(ms)).toBe(text));

  it.each([
    [0, "0:00"],
    [59.5, "1:00"],
    [3725, "62:05"],
    [-5, "0:00"],
    [Number.NaN, "0:00"],
  ])("%d seconds read %j", (seconds, text) => expect(formatClock(seconds)).toBe(text));
});

describe("formatRelative", () => {
  const now = Date.parse("2026-03-01T12:00:00.000Z");
  const ago = (ms: number) => new Date(now - ms).toISOString();
  const MIN = 60_000;
  const HOUR = 60 * MIN;
  const DAY = 24 * HOUR;

  it.each([
    [null, "never"],
    ["", "never"],
    ["yesterday-ish", "unknown"],
    [ago(29_000), "just now"],
    [ago(30_000), "1m ago"],
    [ago(59 * MIN + 30_000), "1h ago"],
    [ago(89 * MIN), "1h ago"],
    [ago(90 * MIN), "2h ago"],
    [ago(23 * HOUR + 30 * MIN), "1d ago"],
    [ago(36 * HOUR), "2d ago"],
    [ago(29 * DAY), "29d ago"],
    [ago(30 * DAY), "1mo ago"],
    [ago(45 * DAY), "2mo ago"],
    [ago(345 * DAY), "1y ago"],
    [ago(-HOUR), "just now"],
  ])("%j reads %j", (timestamp, text) => expect(formatRelative(timestamp, now)).toBe(text));
});

describe("compareVersions", () => {
  it.each([
    ["0.10.0", "0.9.0", 1],
    ["0.2.0-rc.1", "0.2.0", -1],
    ["1.0", "1.0.0", -1],
    ["1.0.0-beta", "1.0.0-alpha", 1],
    ["v1.0.0", "1.0.0", -1],
    ["2.0.0", "1.9.9", 1],
    ["1.2.3", "1.2.3", 0],
    ["01.2", "1.2", 0],
    ["99999999999999999999.1", "99999999999999999998.9", 1],
    ["", "", 0],
  ])("%j against %j has sign %i", (first, second, sign) => {
    expect(Math.sign(compareVersions(first, second))).toBe(sign);
  });
});
