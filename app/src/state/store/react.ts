import { createContext, useContext, useSyncExternalStore } from "react";
import type { AppState } from "../state.ts";
import type { PresenterStore } from "./index.ts";

/** The window's store, provided once by the app root. */
export const PresenterStoreContext = createContext<PresenterStore | null>(null);

export function usePresenterStore(): PresenterStore {
  const store = useContext(PresenterStoreContext);
  if (!store) throw new Error("The presenter store is not provided to this view.");
  return store;
}

/** The window's state, redrawn on every change the store applies. */
export function useAppState(): AppState {
  const store = usePresenterStore();
  return useSyncExternalStore(store.subscribe, () => store.state);
}
