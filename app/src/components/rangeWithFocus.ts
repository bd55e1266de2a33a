import type { Range } from "@tanstack/react-virtual";

/**
 * The rows a virtual list draws: those near the window, and the one holding the focus wherever it
 * is, in document order, so a scroll never takes the focused element out of the page and Tab
 * still walks the rows in order.
 */
export function rangeWithFocus(focusedRow: number | null): (range: Range) => number[] {
  return (range) => {
    const indexes: number[] = [];
    const start = Math.max(0, range.startIndex - range.overscan);
    const end = Math.min(range.count - 1, range.endIndex + range.overscan);
    if (focusedRow !== null && focusedRow < start && focusedRow < range.count) indexes.push(focusedRow);
    for (let index = start; index <= end; index += 1) indexes.push(index);
    if (focusedRow !== null && focusedRow > end && focusedRow < range.count) indexes.push(focusedRow);
    return indexes;
  };
}
