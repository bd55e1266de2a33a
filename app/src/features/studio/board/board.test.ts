import { describe, expect, it } from "vitest";
import { board, unjudged } from "../testing/board.ts";
import { boardFigures, failedUploadWarning } from "./boardFigures.ts";
import { boardLists } from "./boardLists.ts";
import { INITIAL_ROWS, REVEAL_STEP, hiddenRows, nextReveal, visibleRows } from "./reveal.ts";

describe("the reveal rule", () => {
  // Each press adds what the button promised to what was visible.
  function presses(total: number): { visible: number; hidden: number; next: number }[] {
    const steps = [];
    let revealed = INITIAL_ROWS;
    for (;;) {
      const step = { visible: visibleRows(total, revealed), hidden: hiddenRows(total, revealed), next: nextReveal(total, revealed) };
      steps.push(step);
      if (step.next === 0) return steps;
      revealed = step.visible + step.next;
    }
  }

  it.each([
    { total: 12, steps: [{ visible: 10, hidden: 2, next: 2 }, { visible: 12, hidden: 0, next: 0 }] },
    {
      total: 23,
      steps: [
        { visible: 10, hidden: 13, next: 5 },
        { visible: 15, hidden: 8, next: 5 },
        { visible: 20, hidden: 3, next: 3 },
        { visible: 23, hidden: 0, next: 0 },
      ],
    },
    { total: 0, steps: [{ visible: 0, hidden: 0, next: 0 }] },
  ])("$total rows", ({ total, steps }) => {
    expect(presses(total)).toEqual(steps);
  });

  it.each([
    { total: Number.NaN, revealed: 10, visible: 0, hidden: 0 },
    { total: -3, revealed: 10, visible: 0, hidden: 0 },
    { total: 30, revealed: Number.NaN, visible: 10, hidden: 20 },
    { total: 30, revealed: 2, visible: 10, hidden: 20 },
    { total: 30, revealed: 99, visible: 30, hidden: 0 },
  ])("counts $total rows revealed to $revealed as $visible shown", ({ total, revealed, visible, hidden }) => {
    expect([visibleRows(total, revealed), hiddenRows(total, revealed)]).toEqual([visible, hidden]);
    expect(nextReveal(total, revealed)).toBe(Math.min(REVEAL_STEP, hidden));
  });
});

describe("the board's figures", () => {
  const figure = (subject: ReturnType<typeof board>, label: string) => boardFigures(subject).find((entry) => entry.label === label);

  it.each([
    {
      case: "nothing published",
      subject: board(),
      label: "Waiting on judgement",
      expected: { value: 0, note: "nothing published yet", warn: false },
    },
    {
      case: "more unjudged entries than published items",
      subject: board({ counts: { total: 5, published: 3, draft: 2, archived: 0, superseded: 0 }, missingSignals: unjudged(5) }),
      label: "Waiting on judgement",
      expected: { value: 5, note: "0 of 3 judged", warn: true },
    },
    {
      case: "a failed conversion with nothing in flight",
      subject: board({ processing: { pending: 0, uploaded: 0, failed: 0, derivationFailed: 1 } }),
      label: "Still converting",
      expected: { value: 0, note: "1 problem", warn: false },
    },
    {
      case: "two failures, one of them an upload",
      subject: board({ processing: { pending: 0, uploaded: 0, failed: 1, derivationFailed: 1 } }),
      label: "Still converting",
      expected: { value: 0, note: "2 problems", warn: false },
    },
    {
      case: "a live item with no file",
      subject: board({ unplayable: [{ id: "a", title: "A", kind: "image", reason: "no-upload", filename: null }] }),
      label: "Live but unplayable",
      expected: { value: 1, note: "no file a rep could open", warn: true },
    },
  ])("$case", ({ subject, label, expected }) => {
    expect(figure(subject, label)).toMatchObject(expected);
  });

  it.each([
    { failed: 0, warning: null },
    { failed: 1, warning: "1 upload failed. Those bytes may not exist anywhere else — check the list below before anything else." },
    { failed: 2, warning: "2 uploads failed. Those bytes may not exist anywhere else — check the list below before anything else." },
  ])("warns of $failed failed uploads", ({ failed, warning }) => {
    expect(failedUploadWarning(board({ processing: { pending: 0, uploaded: 0, failed, derivationFailed: 0 } }))).toBe(warning);
  });
});

describe("the board's lists", () => {
  const titles = (subject: ReturnType<typeof board>) => boardLists(subject).map((list) => list.title);

  it("leaves out the unfinished uploads only while there are none", () => {
    expect(titles(board())).toEqual(["Waiting on judgement", "Live but unplayable", "Still converting", "Conversion problems"]);
    const pending = board({
      pendingUploads: [
        { id: "art-1", filename: "tour.mov", bytes: 3 * 1024 * 1024, startedAt: "2026-01-01T10:00:00.000Z", itemId: "a", itemTitle: "Tour", kind: "video" },
      ],
    });
    expect(titles(pending)).toContain("Uploads that never finished");
    const row = boardLists(pending, Date.parse("2026-01-01T12:00:00.000Z"))[3]!.rows[0]!;
    expect(row).toMatchObject({ label: "Tour", meta: "tour.mov · 3.0 MB · started 2h ago", action: { kind: "open", itemId: "a" } });
  });

  it.each([
    { reason: "unfinished-upload" as const, filename: "cut.mp4", meta: "video · upload never finished: cut.mp4" },
    { reason: "unfinished-upload" as const, filename: null, meta: "video · upload never finished: unknown file" },
    { reason: "no-upload" as const, filename: null, meta: "video · no file uploaded yet" },
  ])("describes an unplayable item: $meta", ({ reason, filename, meta }) => {
    const subject = board({ unplayable: [{ id: "a", title: "A", kind: "video", reason, filename }] });
    expect(boardLists(subject)[1]!.rows[0]!.meta).toBe(meta);
  });

  it("opens nothing from a failed artifact, whose row names no item", () => {
    const subject = board({ failedArtifacts: [{ id: "art-9", filename: "deck.pptx", itemTitle: "Pitch", error: "LibreOffice gave up" }] });
    expect(boardLists(subject).at(-1)!.rows).toEqual([{ key: "art-9", label: "Pitch", meta: "deck.pptx — LibreOffice gave up" }]);
  });
});
