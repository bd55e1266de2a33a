/**
 * Positions in the run of show. The panel shows and names positions among the listed entries
 * (the stored ids that still have a catalogue item), while the store moves ids within the stored
 * list, which may hold ids that left the catalogue; these helpers translate between the two.
 */

/** A press that travels further than this, horizontally or vertically, is a drag. */
export const DRAG_THRESHOLD_PX = 4;

export interface Point {
  x: number;
  y: number;
}

export function travelledBeyondThreshold(from: Point, to: Point): boolean {
  return Math.abs(to.x - from.x) > DRAG_THRESHOLD_PX || Math.abs(to.y - from.y) > DRAG_THRESHOLD_PX;
}

/**
 * For each listed entry, its index in the stored list. The listed ids are the stored ids in order
 * with the unknown ones dropped, so one walk pairs them up.
 */
export function storedIndices(stored: readonly string[], listed: readonly string[]): number[] {
  const indices: number[] = [];
  stored.forEach((id, index) => {
    if (id === listed[indices.length]) indices.push(index);
  });
  return indices;
}

/**
 * The gap the pointer is over: the first row whose vertical middle lies below it, or the end.
 * Comparing with middles lets a short drag onto the next row land there.
 */
export function slotAt(rowMiddles: readonly number[], pointerY: number): number {
  const below = rowMiddles.findIndex((middle) => middle > pointerY);
  return below === -1 ? rowMiddles.length : below;
}

/**
 * Where a row dropped into a gap ends up. The carried row is still drawn in place, so every gap
 * below it counts one row too many until it is lifted out.
 */
export function dropPosition(start: number, slot: number): number {
  return slot > start ? slot - 1 : slot;
}

const KEY_MOVES = new Map<string, (position: number, count: number) => number>([
  ["ArrowUp", (position) => position - 1],
  ["ArrowDown", (position) => position + 1],
  ["Home", () => 0],
  ["End", (_position, count) => count - 1],
]);

export function isReorderKey(key: string): boolean {
  return KEY_MOVES.has(key);
}

/** The listed position a grip key moves its entry to, or null when the entry stays where it is. */
export function keyTarget(key: string, position: number, count: number): number | null {
  const move = KEY_MOVES.get(key);
  if (!move) return null;
  const target = move(position, count);
  return target >= 0 && target < count && target !== position ? target : null;
}
