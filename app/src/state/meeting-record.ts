import type { ItemKind } from "@orvane/shared";

// What a meeting leaves behind, apart from how it is tallied, so that the state can name it
// without reaching the selectors the tally reads.

export interface MeetingPage {
  page: number;
  shownMs: number;
  budgetMs: number;
}

/** One position of the run of show that was on the Stage, with every showing of it added up. */
export interface MeetingEntry {
  /** The entry's place in the run of show, from 0. */
  position: number;
  itemId: string;
  title: string;
  kind: ItemKind | null;
  shownMs: number;
  /** The item's runtime as the run of show planned it, in whole seconds; 0 when it has none. */
  budgetMs: number;
  /** A deck's pages that were on the Stage, in page order; empty for anything else. */
  pages: MeetingPage[];
}

export interface MeetingRecord {
  startedAt: string;
  endedAt: string;
  /** In the order they first went on the Stage. */
  entries: MeetingEntry[];
}
