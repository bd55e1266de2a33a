import { formatClock, type Objection } from "@orvane/shared";

/** What an empty, zero or unreadable length field stands for: the usual half-hour meeting. */
export const DEFAULT_MEETING_MINUTES = 30;

/**
 * Anything else is kept as typed, so a length the server refuses comes back with the server's
 * own sentence instead of being quietly changed into something the rep did not ask for.
 */
export function minutesFrom(entry: string): number {
  const minutes = entry.trim() === "" ? Number.NaN : Number(entry);
  return Number.isFinite(minutes) && minutes !== 0 ? minutes : DEFAULT_MEETING_MINUTES;
}

/** Objections keep the order they were picked in; picking one again takes it out. */
export function toggleObjection(objections: readonly Objection[], objection: Objection): Objection[] {
  return objections.includes(objection) ? objections.filter((held) => held !== objection) : [...objections, objection];
}

export function replaceLabel(plannedCount: number): string {
  return plannedCount > 0 ? `Replace my run of show (${plannedCount})` : "Use as my run of show";
}

export function summaryLine(slotCount: number, totalSeconds: number, targetSeconds: number): string {
  return `${slotCount} ${slotCount === 1 ? "slot" : "slots"} · ${formatClock(totalSeconds)} of ${formatClock(targetSeconds)}`;
}
