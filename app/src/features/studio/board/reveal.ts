/** Rows a list card shows before anybody asks for more. */
export const INITIAL_ROWS = 10;

/** Rows one press of "See more" adds. */
export const REVEAL_STEP = 5;

function hasRows(total: number): boolean {
  return Number.isFinite(total) && total > 0;
}

export function visibleRows(total: number, revealed: number): number {
  if (!hasRows(total)) return 0;
  const asked = Number.isFinite(revealed) ? revealed : INITIAL_ROWS;
  return Math.min(total, Math.max(INITIAL_ROWS, asked));
}

export function hiddenRows(total: number, revealed: number): number {
  if (!hasRows(total)) return 0;
  return Math.max(0, total - visibleRows(total, revealed));
}

/** Never more than are left, so the button does not promise rows that are not there. */
export function nextReveal(total: number, revealed: number): number {
  return Math.min(REVEAL_STEP, hiddenRows(total, revealed));
}
