import "../../src/styles/index.css";
import { createRoot } from "react-dom/client";
import { App } from "../../src/App.tsx";
import { installTooltips } from "../../src/components/tooltips.ts";
import { TeamPanel } from "../../src/features/team/TeamPanel.tsx";
import { createPresenterStore, type PresenterStore } from "../../src/state/store/index.ts";
import { PresenterStoreContext, useAppSelector } from "../../src/state/store/react.ts";
import { MemoryPlatform } from "../../src/state/testing/memory-platform.ts";

// A real store on the in-memory platform against the library server at `?server=`: with
// `?view=app` the whole app, as somebody signing in meets it; otherwise the team panel, drawn
// once the test has signed the store in through `window.teamPage.store`.

/** What the test reaches in the page. */
export interface TeamPage {
  store: PresenterStore;
}

function TeamOnceSignedIn() {
  const signedIn = useAppSelector((state) => state.user !== null);
  return signedIn ? <TeamPanel /> : <p>Not signed in yet.</p>;
}

async function start(): Promise<void> {
  const query = new URL(location.href).searchParams;
  const store = createPresenterStore({ platform: new MemoryPlatform(), baseUrl: query.get("server") ?? "" });
  await store.booted;
  installTooltips();
  Object.assign(window, { teamPage: { store } satisfies TeamPage });
  createRoot(document.getElementById("root")!).render(
    <PresenterStoreContext.Provider value={store}>{query.get("view") === "app" ? <App /> : <TeamOnceSignedIn />}</PresenterStoreContext.Provider>,
  );
}
void start();
