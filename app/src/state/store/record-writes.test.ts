import { afterEach, describe, expect, it, vi } from "vitest";
import { RECORD_INTERVAL_MS, RecordWrites } from "./record-writes.ts";

afterEach(() => vi.useRealTimers());

describe("RecordWrites", () => {
  it("answers a burst with one write at the end of the interval, and a flush writes at once only what waits", () => {
    vi.useFakeTimers();
    const write = vi.fn();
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
});
