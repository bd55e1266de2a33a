import "../../src/styles/index.css";
import { createRoot } from "react-dom/client";
import { PresenterScreen } from "../../src/features/presenter/PresenterScreen.tsx";
import { createPresenterStore, type PresenterStore } from "../../src/state/store/index.ts";
import { PresenterStoreContext } from "../../src/state/store/react.ts";
import { blob, item, manifest } from "../../src/state/testing/fixtures.ts";
import { MemoryPlatform } from "../../src/state/testing/memory-platform.ts";

// The presenter screen on the in-memory platform, presenting a run of show of `?rows=` items
// with the two-window layout, or the single-window one for `?layout=single`.

/** What the test reads back from the page. */
export interface PresenterPage {
  store: PresenterStore;
}

async function start(): Promise<void> {
  const query = new URL(location.href).searchParams;
  const platform = new MemoryPlatform({ capabilities: { multiWindow: query.get("layout") !== "single" } });
  // Nothing listens on the discard port: the store's server calls fail at once.
  const store = createPresenterStore({ platform, baseUrl: "http://127.0.0.1:9" });
  await store.booted;
  const items = Array.from({ length: Number(query.get("rows")) }, (_, n) =>
    item({ id: `item-${n + 1}`, title: `Walkthrough ${n + 1}`, kind: n === 0 ? "image" : "video" }),
  );
  store.core.dispatch({ type: "catalogue-applied", manifest: manifest(items), local: store.state.local, goneItemIds: [] });
  store.core.dispatch({ type: "record-restored", local: store.state.local, blobs: Object.fromEntries(items.map((entry) => [entry.itemId, blob(entry.itemId)])) });
  await store.present(items.map((entry) => entry.itemId), 0);
  Object.assign(window, { presenterPage: { store } satisfies PresenterPage });
  createRoot(document.getElementById("root")!).render(
    <PresenterStoreContext.Provider value={store}>
      <PresenterScreen />
    </PresenterStoreContext.Provider>,
  );
}
void start();
