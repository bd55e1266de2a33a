import { DECK_SECONDS_PER_PAGE } from "@orvane/shared";
import type { MeetingEntry, MeetingRecord } from "./meeting-record.ts";
import { selectCurrentItem } from "./selectors/presenting.ts";
import { itemById } from "./selectors/catalogue.ts";
import type { AppState } from "./state.ts";

/** How many meetings the laptop keeps for a person, newest first. */
export const MEETINGS_KEPT = 10;

/** What is on the Stage for the client to see: the entry, and the deck's page. */
export interface OnStage {
  position: number;
  itemId: string;
  /** The deck page, or null for anything but a deck. */
  page: number | null;
}

/** Nothing while blanked or stopped: only what the client saw counts as shown. */
export function onStage(state: AppState): OnStage | null {
  const { active, blank, index, deckPage } = state.presenting;
  const item = active && !blank ? selectCurrentItem(state) : null;
  if (!item) return null;
  return { position: index, itemId: item.itemId, page: item.kind === "deck" ? deckPage : null };
}

export const sameOnStage = (a: OnStage | null, b: OnStage | null): boolean =>
  a === b || (a !== null && b !== null && a.position === b.position && a.itemId === b.itemId && a.page === b.page);

/** The spans of one meeting so far: each stretch of one thing on the Stage. */
export interface MeetingTally {
  startedAtMs: number;
  spans: (OnStage & { shownMs: number })[];
  open: (OnStage & { sinceMs: number }) | null;
}

export const startTally = (nowMs: number): MeetingTally => ({ startedAtMs: nowMs, spans: [], open: null });

/** Ends the stretch on the Stage (if any) at `nowMs` and starts `next` there. */
export function tallyMove(tally: MeetingTally, next: OnStage | null, nowMs: number): MeetingTally {
  const { open } = tally;
  const shownMs = open ? nowMs - open.sinceMs : 0;
  // A stretch of no time at all (put up and blanked in one move) was never seen.
  const spans = open && shownMs > 0 ? [...tally.spans, { position: open.position, itemId: open.itemId, page: open.page, shownMs }] : tally.spans;
  return { ...tally, spans, open: next ? { ...next, sinceMs: nowMs } : null };
}

const wholeSecondsMs = (ms: number): number => Math.round(ms / 1000) * 1000;

/** The meeting as the rep reads it after Stop, with each entry's and page's time against its plan. */
export function meetingRecord(tally: MeetingTally, state: AppState, endedAtMs: number): MeetingRecord {
  const spans = tallyMove(tally, null, endedAtMs).spans;
  const entries: MeetingEntry[] = [];
  for (const span of spans) {
    let entry = entries.find((seen) => seen.position === span.position && seen.itemId === span.itemId);
    if (!entry) {
      const item = itemById(state, span.itemId);
      entry = {
        position: span.position,
        itemId: span.itemId,
        title: item?.title ?? span.itemId,
        kind: item?.kind ?? null,
        shownMs: 0,
        budgetMs: wholeSecondsMs(item?.runtimeMs ?? 0),
        pages: [],
      };
      entries.push(entry);
    }
    entry.shownMs += span.shownMs;
    if (span.page === null) continue;
    const page = entry.pages.find((seen) => seen.page === span.page);
    if (page) page.shownMs += span.shownMs;
    else entry.pages.push({ page: span.page, shownMs: span.shownMs, budgetMs: DECK_SECONDS_PER_PAGE * 1000 });
  }
  for (const entry of entries) entry.pages.sort((a, b) => a.page - b.page);
  return { startedAt: new Date(tally.startedAtMs).toISOString(), endedAt: new Date(endedAtMs).toISOString(), entries };
}

/** The newest meeting first, and no more than the laptop keeps. */
export const withMeeting = (meetings: readonly MeetingRecord[], meeting: MeetingRecord): MeetingRecord[] =>
  [meeting, ...meetings].slice(0, MEETINGS_KEPT);
