import { formatBytes, formatRelative, type ItemKind } from "@orvane/shared";
import type { StudioBoard } from "../../../state/store/studio.ts";
import { describeConversion } from "../conversion.ts";

/** What pressing a row does: judge the item in place, or open it in the editor. */
export type RowAction = { kind: "judge"; itemId: string; title: string; itemKind: ItemKind } | { kind: "open"; itemId: string };

export interface BoardRow {
  key: string;
  label: string;
  meta: string;
  /** Absent when the row names nothing the studio can open. */
  action?: RowAction;
}

export interface BoardList {
  title: string;
  hint: string;
  empty: string;
  rows: BoardRow[];
}

function unplayableMeta(entry: StudioBoard["unplayable"][number]): string {
  return entry.reason === "unfinished-upload"
    ? `${entry.kind} · upload never finished: ${entry.filename ?? "unknown file"}`
    : `${entry.kind} · no file uploaded yet`;
}

/**
 * The board's lists of things nobody has dealt with, in the order they are worth reading. A
 * failed artifact carries no item id, and titles are not unique, so its row opens nothing.
 */
export function boardLists(board: StudioBoard, now: number = Date.now()): BoardList[] {
  const lists: BoardList[] = [
    {
      title: "Waiting on judgement",
      hint: "Published, but nobody has said how it lands. Guided mode cannot use these. Open one to judge it here.",
      empty: "Every published item has been judged. This is the good state.",
      rows: board.missingSignals.map((entry) => ({
        key: entry.id,
        label: entry.title,
        meta: entry.kind,
        action: { kind: "judge", itemId: entry.id, title: entry.title, itemKind: entry.kind },
      })),
    },
    {
      title: "Live but unplayable",
      hint: "Live to reps, but with no file attached — so it never reaches them at all. Open one to upload it.",
      empty: "Every published item has something playable attached.",
      rows: board.unplayable.map((entry) => ({
        key: entry.id,
        label: entry.title,
        meta: unplayableMeta(entry),
        action: { kind: "open", itemId: entry.id },
      })),
    },
    {
      title: "Still converting",
      hint: "The master is here and a rep cannot get the file they play yet. This is the only thing the number above counts.",
      empty: "Nothing is waiting on the worker. Every master has the file reps play.",
      rows: board.derivationsInFlight.map((entry) => ({
        key: entry.itemId,
        label: entry.title,
        meta: describeConversion(entry),
        action: { kind: "open", itemId: entry.itemId },
      })),
    },
  ];
  if (board.pendingUploads.length > 0) {
    lists.push({
      title: "Uploads that never finished",
      hint: "Started, never committed — so there are no playable bytes and nothing to convert. These are not counted as converting.",
      empty: "Every upload that was started landed.",
      rows: board.pendingUploads.map((entry) => ({
        key: entry.itemId,
        label: entry.itemTitle,
        meta: `${entry.filename} · ${formatBytes(entry.bytes)} · started ${formatRelative(entry.startedAt, now)}`,
        action: { kind: "open", itemId: entry.itemId },
      })),
    });
  }
  lists.push({
    title: "Conversion problems",
    hint: "A missing derivative is not a broken asset — it still presents. A failed upload is a broken asset.",
    empty: "Nothing failed. Every upload was converted.",
    rows: board.failedArtifacts.map((entry) => ({
      key: entry.id,
      label: entry.itemTitle,
      meta: entry.error ? `${entry.filename} — ${entry.error}` : entry.filename,
    })),
  });
  return lists;
}
