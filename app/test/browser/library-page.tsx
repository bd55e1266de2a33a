import "../../src/styles/index.css";
import { createRoot } from "react-dom/client";
import { LibraryShell } from "../../src/features/library/LibraryShell.tsx";
import { useLibraryPlace } from "../../src/features/library/libraryPlace.ts";
import type { Action } from "../../src/state/actions.ts";
import { reducer } from "../../src/state/reducer.ts";
import { initialState, type AppState } from "../../src/state/state.ts";
import type { PresenterStore } from "../../src/state/store/index.ts";
import { PresenterStoreContext } from "../../src/state/store/react.ts";
import { item, manifest } from "../../src/state/testing/fixtures.ts";

// The library shell over a catalogue the size of a large company's, with a store that keeps the
// selection the way the real one does; the test is about what only a real layout does with it.
export const LIBRARY_SIZE = 20_000;

const ITEMS = Array.from({ length: LIBRARY_SIZE }, (_, index) =>
  item({ id: `item-${index}`, title: `Item ${String(index).padStart(5, "0")}`, kind: "image" }),
);
let state: AppState = {
  ...initialState(),
  status: "ready",
  user: { id: "rep", name: "Riley Rep", email: "rep@example.test", role: "rep", mustChangePassword: false },
  manifest: manifest(ITEMS),
};
const listeners = new Set<() => void>();
const dispatch = (action: Action) => {
  state = reducer(state, action);
  for (const listener of listeners) listener();
};

const store = {
  get state() {
    return state;
  },
  platform: { capabilities: { selfUpdate: false }, resolveUrl: async () => "" },
  subscribe(listener: () => void) {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
  selectItem: (itemId: string | null) => dispatch({ type: "select-item", itemId }),
  togglePlanItem: async () => {},
  wantCover: () => {},
  addManyToPlan: async () => {},
  syncNow: async () => {},
} as unknown as PresenterStore;

function Library() {
  return <LibraryShell place={useLibraryPlace("rep")} />;
}

createRoot(document.getElementById("root")!).render(
  <PresenterStoreContext.Provider value={store}>
    <Library />
  </PresenterStoreContext.Provider>,
);
