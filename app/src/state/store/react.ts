import { createContext, useContext, useEffect, useRef, useState, useSyncExternalStore } from "react";
import type { AppState } from "../state.ts";
import type { PresenterStore } from "./index.ts";

/** The window's store, provided once by the app root. */
export const PresenterStoreContext = createContext<PresenterStore | null>(null);

export function usePresenterStore(): PresenterStore {
  const store = useContext(PresenterStoreContext);
  if (!store) throw new Error("The presenter store is not provided to this view.");
  return store;
}

/**
 * The part of the window's state a view shows, redrawn only when that part changes: `equal` says
 * when a newly selected value is as good as the one on screen, which is then kept. A download
 * changes the state many times a second; a view that reads one item must not redraw for another.
 */
export function useAppSelector<T>(select: (state: AppState) => T, equal: (a: T, b: T) => boolean = Object.is): T {
  const store = usePresenterStore();
  const last = useRef<{ state: AppState; select: (state: AppState) => T; value: T } | null>(null);
  const snapshot = (): T => {
    const state = store.state;
    const previous = last.current;
    if (previous && previous.state === state && previous.select === select) return previous.value;
    const selected = select(state);
    const value = previous && equal(previous.value, selected) ? previous.value : selected;
    last.current = { state, select, value };
    return value;
  };
  return useSyncExternalStore(store.subscribe, snapshot);
}

/**
 * Like `useAppSelector`, for a view that follows work changing the state many times a second (a
 * mirror in progress): it redraws at most once per `intervalMs`, always with the newest value.
 * Every frame the page draws is processor time the transfers it reports on do not get, and drawn
 * in software a frame is dear. `select` is a module-level function: a new one on every render
 * would subscribe afresh each time.
 */
export function useThrottledSelector<T>(select: (state: AppState) => T, intervalMs: number): T {
  const store = usePresenterStore();
  const [value, setValue] = useState(() => select(store.state));
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    let shownAt = performance.now();
    const show = () => {
      timer = null;
      shownAt = performance.now();
      setValue(select(store.state));
    };
    const unsubscribe = store.subscribe(() => {
      if (timer === null) timer = setTimeout(show, Math.max(0, shownAt + intervalMs - performance.now()));
    });
    // A change between the first render and this subscription would otherwise wait for the next one.
    show();
    return () => {
      unsubscribe();
      if (timer !== null) clearTimeout(timer);
    };
  }, [store, select, intervalMs]);
  return value;
}

/** Equal when both list identical values in the same order: a selection that rebuilds its list. */
export function sameElements<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((value, index) => Object.is(value, b[index]));
}

/** Equal when both hold the same values under the same names: a selection that builds a small record. */
export function sameFields<T extends object | null>(a: T, b: T): boolean {
  if (a === b) return true;
  if (a === null || b === null) return false;
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  const keys = Object.keys(left);
  return keys.length === Object.keys(right).length && keys.every((key) => Object.is(left[key], right[key]));
}
