import type { MirrorInFlight } from "../../state/selectors/sync.ts";

export const NAMED_ROWS = 5;

/** An entry's share of its own transfer; null while its size is not known. */
export function entryPercent(entry: Pick<MirrorInFlight, "bytesDone" | "bytesTotal">): number | null {
  if (entry.bytesTotal <= 0) return null;
  return Math.min(100, Math.round((entry.bytesDone / entry.bytesTotal) * 100));
}

/** The transfer furthest from done: what the chip quotes when it names a single percentage. */
export function leadingEntry(entries: readonly MirrorInFlight[]): MirrorInFlight | null {
  let leading: MirrorInFlight | null = null;
  for (const entry of entries) {
    if (leading === null || (entryPercent(entry) ?? 0) < (entryPercent(leading) ?? 0)) leading = entry;
  }
  return leading;
}

export function shortTitle(title: string): string {
  return title.length <= 26 ? title : `${title.slice(0, 25).trimEnd()}…`;
}

export function plural(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? "" : "s"}`;
}

export interface PillFacts {
  running: boolean;
  inFlight: readonly MirrorInFlight[];
  failed: number;
  missing: number;
}

export function pillLabel({ running, inFlight, failed, missing }: PillFacts): string {
  if (running) {
    if (inFlight.length === 0) return "Checking the catalogue…";
    const percent = entryPercent(leadingEntry(inFlight)!);
    const suffix = percent === null ? "" : ` — ${percent}%`;
    const what = inFlight.length === 1 ? shortTitle(inFlight[0]!.title) : String(inFlight.length);
    return `Getting ${what}${suffix}`;
  }
  if (failed > 0) return `${failed} could not be fetched`;
  if (missing > 0) return `${missing} still to fetch`;
  return "Everything in the catalogue is here";
}
