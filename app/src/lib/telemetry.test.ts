import type { PresentationEvent } from "@orvane/shared";
import { describe, expect, it } from "vitest";
import type { TelemetryApi } from "./telemetry.ts";
import { MAX_QUEUED, TelemetryQueue } from "./telemetry.ts";

const START = Date.parse("2026-03-01T09:30:00.000Z");
const at = (ms: number): string => new Date(START + ms).toISOString();

function shown(itemId: string, dwellMs = 2000, offsetMs = 0) {
  return { itemId, versionId: `${itemId}-v1`, runOfShowId: null, startedAt: at(offsetMs), endedAt: at(offsetMs + dwellMs) };
}

/** A server that accepts or refuses each batch as scripted, remembering what it accepted. */
function server(answers: boolean[] = []): TelemetryApi & { batches: PresentationEvent[][] } {
  const batches: PresentationEvent[][] = [];
  return {
    batches,
    async recordEvents(events) {
      const ok = answers.shift() ?? true;
      if (ok) batches.push([...events]);
      return ok;
    },
  };
}

function filled(count: number, api: TelemetryApi = server()): TelemetryQueue {
  const queue = new TelemetryQueue(api);
  for (let i = 0; i < count; i += 1) queue.record(shown(`item-${i}`, 2000, i * 10_000));
  return queue;
}

describe("TelemetryQueue", () => {
  it.each([
    ["1,499 ms", 1499, 0],
    ["1,500 ms", 1500, 1],
    ["an end before its start", -5000, 0],
  ])("records a slot of %s only when it is long enough", (_name, dwellMs, expected) => {
    const queue = new TelemetryQueue(server());
    queue.record(shown("a", dwellMs));
    expect(queue.size).toBe(expected);
  });

  it("creates events with an empty device, the dwell and no rating", () => {
    const queue = new TelemetryQueue(server());
    queue.record(shown("a", 2500));
    expect(queue.snapshot().pending).toEqual([
      { deviceId: "", itemId: "a", versionId: "a-v1", runOfShowId: null, startedAt: at(0), endedAt: at(2500), dwellMs: 2500, repRating: null },
    ]);
  });

  it("drops the oldest event beyond the bound and counts it", () => {
    const queue = filled(MAX_QUEUED + 1);
    expect(queue.size).toBe(MAX_QUEUED);
    expect(queue.droppedCount).toBe(1);
    expect(queue.snapshot().pending[0]?.itemId).toBe("item-1");
  });

  it("restores the newest 500 of a snapshot and its dropped count as given", () => {
    const source = filled(MAX_QUEUED).snapshot();
    const extra = filled(100).snapshot().pending;
    const queue = new TelemetryQueue(server());
    queue.restore({ pending: [...extra, ...source.pending], droppedCount: 7 });
    expect(queue.size).toBe(MAX_QUEUED);
    expect(queue.droppedCount).toBe(7);
    expect(queue.snapshot().pending[0]).toEqual(source.pending[0]);
  });

  it("rates the newest pending event of the item, and nothing when none is pending", () => {
    const queue = new TelemetryQueue(server());
    queue.record(shown("a", 2000, 0));
    queue.record(shown("b", 2000, 5000));
    queue.record(shown("a", 2000, 10_000));
    queue.rate("a", 1);
    queue.rate("a", -1);
    queue.rate("zzz", 1);
    expect(queue.snapshot().pending.map((event) => event.repRating)).toEqual([null, null, -1]);
  });

  it("takes a rating back from the newest pending event, so an undo is never sent as a vote", async () => {
    const api = server();
    const queue = new TelemetryQueue(api);
    queue.record(shown("a", 2000, 0));
    queue.rate("a", 1);
    queue.withdrawRating("a");
    queue.withdrawRating("zzz");
    await queue.flush();
    expect(api.batches.flat().map((event) => event.repRating)).toEqual([null]);
  });

  it("sends 120 events as 50, 50 and 20", async () => {
    const api = server();
    const queue = filled(120, api);
    expect(await queue.flush()).toEqual({ sent: 120, ok: true });
    expect(api.batches.map((batch) => batch.length)).toEqual([50, 50, 20]);
    expect(queue.size).toBe(0);
  });

  it("keeps everything not accepted, in order, when a batch is refused", async () => {
    const queue = filled(120, server([true, false]));
    expect(await queue.flush()).toEqual({ sent: 50, ok: false });
    expect(queue.size).toBe(70);
    expect(queue.snapshot().pending[0]?.itemId).toBe("item-50");
  });

  it("sends nothing for an empty queue and reports success", async () => {
    const api = server();
    expect(await new TelemetryQueue(api).flush()).toEqual({ sent: 0, ok: true });
    expect(api.batches).toEqual([]);
  });

  it("never sends an event twice when a flush is asked for while one runs", async () => {
    let release: () => void = () => undefined;
    const sent: string[] = [];
    const queue = new TelemetryQueue({
      recordEvents: async (events) => {
        await new Promise<void>((resolve) => (release = resolve));
        sent.push(...events.map((event) => event.itemId));
        return true;
      },
    });
    queue.record(shown("a"));
    const first = queue.flush();
    const second = queue.flush();
    queue.record(shown("b", 2000, 5000));
    release();
    await new Promise((resolve) => setTimeout(resolve, 0));
    release();
    await Promise.all([first, second]);
    expect(sent).toEqual(["a", "b"]);
    expect(queue.size).toBe(0);
  });
});
