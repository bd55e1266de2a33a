import { afterEach, describe, expect, it, vi } from "vitest";
import { RECORD_INTERVAL_MS, RecordWrites, WRITE_SHARE } from "./record-writes.ts";

afterEach(() => vi.useRealTimers());

describe("RecordWrites", () => {
  it("answers a burst with one write at the end of the interval, and a flush writes at once only what waits", () => {
    vi.useFakeTimers();
    const write = vi.fn(async () => undefined);
    const records = new RecordWrites(write);
    records.soon();
    records.soon();
    vi.advanceTimersByTime(RECORD_INTERVAL_MS - 1);
    records.soon();
    expect(write).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(write).toHaveBeenCalledTimes(1);

    records.soon();
    records.flush();
    expect(write).toHaveBeenCalledTimes(2);
    records.flush();
    vi.advanceTimersByTime(RECORD_INTERVAL_MS);
    expect(write).toHaveBeenCalledTimes(2);
  });

  it("waits longer after a long write, so that writing takes at most a tenth of the time", async () => {
    vi.useFakeTimers();
    const WRITE_MS = 400;
    const write = vi.fn(() => new Promise<void>((resolve) => setTimeout(resolve, WRITE_MS)));
    const records = new RecordWrites(write);
    records.soon();
    await vi.advanceTimersByTimeAsync(RECORD_INTERVAL_MS + WRITE_MS);
    expect(write).toHaveBeenCalledTimes(1);

    records.soon();
    await vi.advanceTimersByTimeAsync(WRITE_SHARE * WRITE_MS - 1);
    expect(write).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(write).toHaveBeenCalledTimes(2);
  });
});
