import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App.tsx";
import { installTooltips } from "./components/tooltips.ts";
import { renderDeckCover } from "./lib/deck/cover.ts";
import { createPlatform } from "./platform/index.ts";
import { createPresenterStore } from "./state/store/index.ts";
import { PresenterStoreContext } from "./state/store/react.ts";
import "./styles/index.css";

const root = document.getElementById("root");
if (!root) throw new Error("The page has no element with id root to draw the application into.");

installTooltips();

// One store per window, for the life of the window.
const store = createPresenterStore({ platform: createPlatform(), renderDeckCover });

createRoot(root).render(
  <StrictMode>
    <PresenterStoreContext.Provider value={store}>
      <App />
    </PresenterStoreContext.Provider>
  </StrictMode>,
);
