import { emptyBuyerContext, type BuyerContext } from "@orvane/shared";
import { useCallback, useEffect, useState, type Dispatch, type SetStateAction } from "react";
import type { GridPosition } from "../../components/VirtualGrid.tsx";
import { emptyFilters, type LibraryFilters } from "../../state/selectors/library.ts";
import { keepPlaceForRestart, takeResumedPlace } from "../update/resume.ts";

/** Where the rep was in the library: the rail entry, the rail's width and the filters. */
export interface LibraryPlace {
  selection: string;
  railOpen: boolean;
  filters: LibraryFilters;
  /** The meeting the guided panel plans for: a glance at the library must not lose it. */
  buyerContext: BuyerContext;
  /** Where the grid was when an item was opened from it. */
  grid: GridPosition | null;
}

export function startingPlace(): LibraryPlace {
  return { selection: "all", railOpen: true, filters: emptyFilters(), buyerContext: emptyBuyerContext(30), grid: null };
}

export type LibraryPlaceState = [LibraryPlace, Dispatch<SetStateAction<LibraryPlace>>];

/**
 * Held above the library shell, so a presentation's Stop returns the rep to the view and filters
 * it started from, and a restart into a newly installed build opens at it. It belongs to the account
 * that made it: another person signing in starts afresh.
 */
export function useLibraryPlace(userId: string | null): LibraryPlaceState {
  const [kept, setKept] = useState({ userId, place: startingPlace() });
  const current = kept.userId === userId ? kept : { userId, place: takeResumedPlace(userId) ?? startingPlace() };
  if (current !== kept) setKept(current);
  useEffect(() => {
    if (current.userId !== null) keepPlaceForRestart(current.userId, current.place);
  }, [current.userId, current.place]);
  const setPlace: Dispatch<SetStateAction<LibraryPlace>> = useCallback(
    (change) =>
      setKept((previous) => ({
        userId: previous.userId,
        place: typeof change === "function" ? change(previous.place) : change,
      })),
    [],
  );
  return [current.place, setPlace];
}
