import "../../src/styles/index.css";
import { createRoot } from "react-dom/client";
import { RunOfShowPanel } from "../../src/features/runofshow/RunOfShowPanel.tsx";
import { moveTo } from "../../src/state/lists.ts";
import { initialState, type AppState } from "../../src/state/state.ts";
import type { PresenterStore } from "../../src/state/store/index.ts";
import { PresenterStoreContext } from "../../src/state/store/react.ts";
import { item, manifest } from "../../src/state/testing/fixtures.ts";

/** What the test reads back from the page. */
export interface RunOfShowPage {
  planned(): string[];
  moves: [string, number][];
}

// A store that keeps the run of show the way the real one does and nothing else, so the page
// needs no library server; the test is about what only a real browser does with the rows.
// `?items=N` queues N numbered items instead, the run of show of a rep who added a whole library.
const queued = Number(new URLSearchParams(location.search).get("items") ?? 0);
const ITEMS =
  queued > 0
    ? Array.from({ length: queued }, (_, index) => item({ id: `item-${index}`, title: `Item ${String(index).padStart(5, "0")}`, runtimeMs: 60_000 }))
    : ["Atrium flythrough", "Bridge deck", "Canal still", "Dockside film"].map((title) =>
        item({ id: title.charAt(0).toLowerCase(), title, runtimeMs: 60_000 }),
      );
const base = initialState();
let state: AppState = {
  ...base,
  status: "ready",
  manifest: manifest(ITEMS),
  planned: ITEMS.map((entry) => entry.itemId),
  local: {
    ...base.local,
    versions: Object.fromEntries(ITEMS.map((entry) => [entry.itemId, { versionId: entry.currentVersionId, state: "ready" }])),
  },
};
const listeners = new Set<() => void>();
const moves: [string, number][] = [];

const store = {
  get state() {
    return state;
  },
  subscribe(listener: () => void) {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
  async moveInPlanTo(itemId: string, index: number) {
    moves.push([itemId, index]);
    state = { ...state, planned: moveTo(state.planned, state.planned.indexOf(itemId), index) };
    for (const listener of listeners) listener();
  },
  wantCover() {},
} as unknown as PresenterStore;

Object.assign(window, { runOfShow: { planned: () => state.planned, moves } satisfies RunOfShowPage });

createRoot(document.getElementById("root")!).render(
  <PresenterStoreContext.Provider value={store}>
    <div id="frame" style={{ width: 640, padding: 20 }}>
      <RunOfShowPanel />
    </div>
  </PresenterStoreContext.Provider>,
);
