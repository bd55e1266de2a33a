import "../../src/styles/index.css";
import { createRoot } from "react-dom/client";
import { StageWindow } from "../../src/features/stage/StageWindow.tsx";
import type { Platform, StageState } from "../../src/platform/types.ts";
import type { PresenterStore } from "../../src/state/store/index.ts";
import { PresenterStoreContext } from "../../src/state/store/react.ts";

// The Stage window's view alone, over a stand-in for the platform's Stage operations: the test
// plays the main window's broadcast and reads which deck pages this window broadcast back.

/** What the test drives and reads back through `window.stagePage`. */
export interface StagePage {
  /** Plays the main window's broadcast. */
  sendStage(state: StageState): void;
  /** The deck pages this window announced, in order. */
  announced: number[];
}

const listeners = new Set<(state: StageState) => void>();
const page: StagePage = {
  sendStage(state) {
    for (const listener of listeners) listener(state);
  },
  announced: [],
};

const platform: Pick<
  Platform,
  "onStageState" | "requestStageState" | "stageMounted" | "setStageFullscreen" | "broadcastStage"
> = {
  onStageState(handler) {
    listeners.add(handler);
    return () => listeners.delete(handler);
  },
  async requestStageState() {},
  async stageMounted() {},
  async setStageFullscreen() {},
  async broadcastStage(state) {
    page.announced.push(state.deckPage);
  },
};

Object.assign(window, { stagePage: page });
createRoot(document.getElementById("root")!).render(
  <PresenterStoreContext.Provider value={{ platform } as unknown as PresenterStore}>
    <StageWindow />
  </PresenterStoreContext.Provider>,
);
