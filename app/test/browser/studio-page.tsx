import "../../src/styles/index.css";
import { StrictMode, useState } from "react";
import { createRoot } from "react-dom/client";
import { App } from "../../src/App.tsx";
import { startingPlace } from "../../src/features/library/place.ts";
import { LibraryShell } from "../../src/features/library/LibraryShell.tsx";
import { createPlatform } from "../../src/platform/index.ts";
import { createPresenterStore, type PresenterStore } from "../../src/state/store/index.ts";
import { PresenterStoreContext, useAppSelector } from "../../src/state/store/react.ts";

// The whole app on the browser platform against the library server at `?server=`. With
// `?section=`, the library shell instead starts on that rail selection once somebody signs in
// through `studioPage.store`: an account reaching a studio section without the rail offering it.

/** What the test reaches in the page. */
export interface StudioPage {
  store: PresenterStore;
}

function SectionReachedDirectly({ section }: { section: string }) {
  const signedIn = useAppSelector((state) => state.user !== null);
  const place = useState({ ...startingPlace(), selection: section });
  return signedIn ? <LibraryShell place={place} /> : <p>Signed out</p>;
}

const query = new URL(location.href).searchParams;
const store = createPresenterStore({ platform: createPlatform(), baseUrl: query.get("server")! });
const section = query.get("section");
Object.assign(window, { studioPage: { store } satisfies StudioPage });

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <PresenterStoreContext.Provider value={store}>
      {section ? <SectionReachedDirectly section={section} /> : <App />}
    </PresenterStoreContext.Provider>
  </StrictMode>,
);
