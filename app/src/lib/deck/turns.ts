import type { ManifestItem } from "@orvane/shared";
import { clampPage } from "./layout.ts";

/** The count recorded in the catalogue at upload; 0 when the deck was never counted. */
export function catalogPageCount(item: ManifestItem | null): number {
  if (!item || item.kind !== "deck") return 0;
  const artifact = item.artifacts.find((candidate) => candidate.id === item.presentationArtifactId);
  return artifact?.pageCount ?? 0;
}

/**
 * What the open document says wins over the catalogue; a separate Stage window never reports
 * back, so there the catalogue's count is all the cockpit has.
 */
export function deckPageCount(reportedPageCount: number, item: ManifestItem | null): number {
  return reportedPageCount > 0 ? reportedPageCount : catalogPageCount(item);
}

export interface DeckPosition {
  isDeck: boolean;
  page: number;
  /** 0 while the deck is not counted. */
  pageCount: number;
}

/**
 * The page one step away, or null when no page turns (not a deck, or past either end of a
 * counted deck, where the caller moves to another item instead). A deck of unknown length has
 * no end, so forward always turns and backward from page 1 stays on page 1.
 */
export function turnedPage({ isDeck, page, pageCount }: DeckPosition, delta: 1 | -1): number | null {
  if (!isDeck) return null;
  const target = page + delta;
  if (pageCount > 0) return target < 1 || target > pageCount ? null : clampPage(target, pageCount);
  return Math.max(1, target);
}
