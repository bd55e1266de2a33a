import type { PresentationEvent } from "@orvane/shared";
import { describe, expect, it } from "vitest";
import type { EventsOutcome } from "../api/client.ts";
import type { TelemetryApi } from "./telemetry.ts";
import { MAX_QUEUED, TelemetryQueue } from "./telemetry.ts";

const START = Date.parse("2026-03-01T09:30:00.000Z");
const at = (ms: number): string => new Date(START + ms).toISOString();

function shown(itemId: string, dwellMs = 2000, offsetMs = 0) {
  return { itemId, versionId: `${itemId}-v1`, runOfShowId: null, startedAt: at(offsetMs), endedAt: at(offsetMs + dwellMs) };
}

const LATER: EventsOutcome = { outcome: "later" };
const TAKEN: EventsOutcome = { outcome: "recorded", refused: [] };

/** A server that answers each batch as scripted (taking it whole by default), remembering every batch it was sent. */
function server(answers: EventsOutcome[] = []): TelemetryApi & { batches: PresentationEvent[][]; sent: PresentationEvent[][] } {
  const batches: PresentationEvent[][] = [];
  const sent: PresentationEvent[][] = [];
  return {
    batches,
    sent,
    async recordEvents(events) {
      const answer = answers.shift() ?? TAKEN;
      sent.push([...events]);
      if (answer.outcome === "recorded") batches.push(events.filter((_event, index) => !answer.refused.includes(index)));
      return answer;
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
    expect(await queue.flush()).toEqual({ sent: 120, refused: 0, ok: true });
    expect(api.batches.map((batch) => batch.length)).toEqual([50, 50, 20]);
    expect(queue.size).toBe(0);
  });

  it("keeps everything not accepted, in order, when a batch is refused", async () => {
    const queue = filled(120, server([TAKEN, LATER]));
    expect(await queue.flush()).toEqual({ sent: 50, refused: 0, ok: false });
    expect(queue.size).toBe(70);
    expect(queue.snapshot().pending[0]?.itemId).toBe("item-50");
  });

  it("drops an event the server refused, keeps the others it took, and never sends the refused one again", async () => {
    // An overnight Stage beside a normal viewing: the server refuses the first by its position.
    const api = server([{ outcome: "recorded", refused: [0] }]);
    const queue = new TelemetryQueue(api);
    queue.record(shown("overnight", 30 * 60 * 60 * 1000));
    queue.record(shown("normal", 4000, 5000));
    expect(await queue.flush()).toEqual({ sent: 1, refused: 1, ok: true });
    expect(api.batches.flat().map((event) => event.itemId)).toEqual(["normal"]);
    queue.record(shown("later", 4000, 60_000));
    await queue.flush();
    expect(api.sent.flat().map((event) => event.itemId)).toEqual(["overnight", "normal", "later"]);
    expect(queue.size).toBe(0);
  });

  it.each([
    ["refused whole as malformed, drops that batch and sends the rest", { outcome: "malformed" } as const, 0, 70],
    ["answered later (a limit, a fault, no network), keeps it in order", LATER, 120, 0],
  ])("a batch %s", async (_name, answer, left, sentAfter) => {
    const api = server([answer]);
    const queue = filled(120, api);
    const result = await queue.flush();
    expect(queue.size).toBe(left);
    expect(result.sent).toBe(sentAfter);
    if (left > 0) expect(queue.snapshot().pending[0]?.itemId).toBe("item-0");
  });

  it("sends nothing for an empty queue and reports success", async () => {
    const api = server();
    expect(await new TelemetryQueue(api).flush()).toEqual({ sent: 0, refused: 0, ok: true });
    expect(api.batches).toEqual([]);
  });

  it("never sends an event twice when a flush is asked for while one runs", async () => {
    let release: () => void = () => undefined;
    const sent: string[] = [];
    const queue = new TelemetryQueue({
      recordEvents: async (events) => {
        await new Promise<void>((resolve) => (release = resolve));
        sent.push(...events.map((event) => event.itemId));
        return TAKEN;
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
