import type { LibraryPlace } from "../library/place.ts";

// Where the rep was in the library crosses a restart into a newly installed build inside the
// start page's fragment, which the shell sets and only this window reads, once.

const RESUME_KEY = "resume";

interface KeptPlace {
  userId: string;
  place: LibraryPlace;
}

let current = "";

/** Called as the rep moves about the library, so "Restart now" can hand the new build where they are. */
export function keepPlaceForRestart(userId: string, place: LibraryPlace): void {
  // The grid's measured rows belong to this window's width and catalogue; the new build measures its own.
  current = JSON.stringify({ userId, place: { ...place, grid: null } } satisfies KeptPlace);
}

/** The text "Restart now" hands the new build: where the signed-in rep is, or nothing. */
export function placeToResume(): string {
  return current;
}

function readResumed(): KeptPlace | null {
  if (typeof window === "undefined") return null;
  const text = new URLSearchParams(window.location.hash.slice(1)).get(RESUME_KEY);
  if (text === null) return null;
  // The address is not kept after its one reading: a reload starts where a launch would.
  window.history.replaceState(null, "", window.location.pathname + window.location.search);
  try {
    const kept = JSON.parse(text) as Partial<KeptPlace> | null;
    const place = kept?.place;
    if (typeof kept?.userId !== "string" || typeof place?.selection !== "string" || typeof place.railOpen !== "boolean") return null;
    if (typeof place.filters !== "object" || place.filters === null || typeof place.buyerContext !== "object" || place.buyerContext === null) return null;
    return { userId: kept.userId, place: { ...place, grid: null } };
  } catch {
    return null;
  }
}

let resumed: KeptPlace | null | undefined;

/** The place the previous build's window was at, once, for the account it belonged to. */
export function takeResumedPlace(userId: string | null): LibraryPlace | null {
  if (resumed === undefined) resumed = readResumed();
  if (!resumed || resumed.userId !== userId) return null;
  const { place } = resumed;
  resumed = null;
  return place;
}
