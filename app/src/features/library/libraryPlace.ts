import { useCallback, useEffect, useState, type Dispatch, type SetStateAction } from "react";
import { keepPlaceForRestart, takeResumedPlace } from "../update/resume.ts";
import { startingPlace, type LibraryPlace } from "./place.ts";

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
