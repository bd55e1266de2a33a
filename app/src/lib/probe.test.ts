// @vitest-environment jsdom
import { NO_MEASUREMENTS } from "@orvane/shared";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  PROBE_TIMEOUT_MS,
  measureFile,
  measurementsFromImage,
  measurementsFromMediaMetadata,
  measurementsFromPageCount,
} from "./probe.ts";

// The readers against real media run in Chromium (test/browser); here only the pure
// readings and the cases a real element cannot be made to produce on cue.

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("readings", () => {
  it.each([
    { duration: 12.3456, width: 1920, height: 1080, expected: { durationMs: 12346, width: 1920, height: 1080 } },
    // An index at the end of an MP4 reads as an infinite duration: no reading, but the size stands.
    { duration: Infinity, width: 1920, height: 1080, expected: { durationMs: null, width: 1920, height: 1080 } },
    // A codec the web view cannot decode reports 0 × 0.
    { duration: 4, width: 0, height: 0, expected: { durationMs: 4000, width: null, height: null } },
    { duration: Number.NaN, width: -1, height: 719.5, expected: { durationMs: null, width: null, height: 720 } },
  ])("media metadata $duration s, $width × $height", ({ duration, width, height, expected }) => {
    expect(measurementsFromMediaMetadata(duration, width, height)).toEqual({ ...expected, pageCount: null });
  });

  it.each([
    { width: 640.4, height: 480, expected: { width: 640, height: 480 } },
    { width: 0, height: 480, expected: { width: null, height: 480 } },
  ])("image $width × $height", ({ width, height, expected }) => {
    expect(measurementsFromImage(width, height)).toEqual({ durationMs: null, pageCount: null, ...expected });
  });

  it.each([
    { count: 12, expected: 12 },
    { count: 0, expected: null },
    { count: null, expected: null },
    { count: Infinity, expected: null },
  ])("page count $count", ({ count, expected }) => {
    expect(measurementsFromPageCount(count)).toEqual({ ...NO_MEASUREMENTS, pageCount: expected });
  });
});

describe("measureFile", () => {
  it.each([
    { name: "notes.txt", type: "" },
    { name: "Pitch.key", type: "" },
    { name: "deck.pptx", type: "application/vnd.openxmlformats-officedocument.presentationml.presentation" },
  ])("gives no measurements for $name without creating any element or address", async ({ name, type }) => {
    const createElement = vi.spyOn(document, "createElement");
    const createObjectURL = vi.spyOn(URL, "createObjectURL");

    await expect(measureFile(new File(["x"], name, { type }))).resolves.toEqual(NO_MEASUREMENTS);
    expect(createElement).not.toHaveBeenCalled();
    expect(createObjectURL).not.toHaveBeenCalled();
  });

  it("gives up on a video whose metadata never arrives after the probe time, and releases its address", async () => {
    vi.useFakeTimers();
    const revoked = vi.spyOn(URL, "revokeObjectURL");
    let settled = false;

    const measuring = measureFile(new File(["not really a film"], "clip.mp4", { type: "video/mp4" })).finally(() => {
      settled = true;
    });
    await vi.advanceTimersByTimeAsync(PROBE_TIMEOUT_MS - 1);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);

    await expect(measuring).resolves.toEqual(NO_MEASUREMENTS);
    expect(PROBE_TIMEOUT_MS).toBe(30_000);
    expect(revoked).toHaveBeenCalledTimes(1);
  });
});
