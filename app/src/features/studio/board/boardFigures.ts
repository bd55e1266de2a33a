import type { StudioBoard } from "../../../state/store/studio.ts";

export interface BoardFigure {
  label: string;
  value: number;
  note: string;
  /** The number is drawn in the warn colour. */
  warn: boolean;
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** Published items nobody has judged yet. */
export function unjudgedCount(board: StudioBoard): number {
  return board.missingSignals.length;
}

/** Never below zero: an item can be judged and published at different times. */
export function judgedCount(board: StudioBoard): number {
  return Math.max(0, board.counts.published - unjudgedCount(board));
}

export function conversionProblems(board: StudioBoard): number {
  return board.processing.failed + board.processing.derivationFailed;
}

/** The four numbers at the top of the board, each with the note that says what it means. */
export function boardFigures(board: StudioBoard): BoardFigure[] {
  const { published, draft } = board.counts;
  const unjudged = unjudgedCount(board);
  const unplayable = board.unplayable.length;
  const converting = board.derivationsInFlight.length;
  const problems = conversionProblems(board);
  return [
    { label: "Live for reps", value: published, note: `${draft} draft`, warn: false },
    {
      label: "Waiting on judgement",
      value: unjudged,
      note: published > 0 ? `${judgedCount(board)} of ${published} judged` : "nothing published yet",
      warn: unjudged > 0,
    },
    {
      label: "Live but unplayable",
      value: unplayable,
      note: unplayable > 0 ? "no file a rep could open" : "every live item has media",
      warn: unplayable > 0,
    },
    {
      label: "Still converting",
      value: converting,
      note:
        converting > 0
          ? "waiting for a derivative"
          : problems > 0
            ? plural(problems, "problem", "problems")
            : "nothing failed",
      warn: converting > 0,
    },
  ];
}

/** Null when nothing failed to upload; otherwise the sentence that tops the board. */
export function failedUploadWarning(board: StudioBoard): string | null {
  const failed = board.processing.failed;
  if (failed <= 0) return null;
  return `${plural(failed, "upload", "uploads")} failed. Those bytes may not exist anywhere else — check the list below before anything else.`;
}
