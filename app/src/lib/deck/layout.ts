import type { StageState } from "../../platform/types.ts";

export interface BoxSize {
  width: number;
  height: number;
}

/** The vertical extent of one page slot inside the scroll column, in CSS px. */
export interface PageBand {
  top: number;
  bottom: number;
}

/** `contain` fits the whole page in the box; `width` fills the box's width and lets the page run on. */
export type FitMode = "contain" | "width";

/**
 * Null means "no real measurement yet": a caller waits for one rather than drawing at scale 0
 * or at a made-up size.
 */
export function fitScale(box: BoxSize, page: BoxSize, mode: FitMode = "contain"): number | null {
  if (!(box.width > 0) || !(page.width > 0) || !(page.height > 0)) return null;
  const widthScale = box.width / page.width;
  if (mode === "width") return widthScale;
  if (!(box.height > 0)) return null;
  return Math.min(widthScale, box.height / page.height);
}

/**
 * The page under the middle of the viewport. In the gap between two pages the nearer one wins,
 * and on an exact tie the earlier one, so a centred gap never flickers between two answers.
 */
export function pageAtCenter(bands: readonly PageBand[], center: number): number | null {
  if (bands.length === 0) return null;
  let nearest = 0;
  let nearestDistance = Infinity;
  for (const [index, band] of bands.entries()) {
    if (band.top <= center && center < band.bottom) return index;
    const distance = band.top > center ? band.top - center : center - band.bottom;
    if (distance < nearestDistance) {
      nearest = index;
      nearestDistance = distance;
    }
  }
  return nearest;
}

/** Always a real page of the deck (1 for an empty or unknown deck), never 0 or not-a-number. */
export function clampPage(page: number, pageCount: number): number {
  if (!Number.isFinite(page) || !Number.isFinite(pageCount) || pageCount < 1) return 1;
  return Math.min(Math.max(Math.round(page), 1), Math.floor(pageCount));
}

/**
 * A Stage state arriving for the deck already on screen keeps its page; one for another item
 * starts the new deck at its first page.
 */
export function pageForArrival(arriving: Pick<StageState, "itemId" | "deckPage">, shownItemId: string | null | undefined): number {
  return (arriving.itemId ?? null) === (shownItemId ?? null) ? arriving.deckPage : 1;
}
