import "../../src/styles/index.css";
import { createRoot } from "react-dom/client";
import { StageWindow } from "../../src/features/stage/StageWindow.tsx";
import type { Platform, StagePointer, StageReport, StageState } from "../../src/platform/types.ts";
import type { ApiClient } from "../../src/api/client.ts";
import type { TelemetryQueue } from "../../src/lib/telemetry.ts";
import { StoreCore } from "../../src/state/store/core.ts";
import type { PresenterStore } from "../../src/state/store/index.ts";
import { stageWindowOperations } from "../../src/state/store/stage-window.ts";
import { PresenterStoreContext } from "../../src/state/store/react.ts";

// The Stage window's view alone, over a stand-in for the platform's Stage operations: the test
// plays the main window's broadcast and reads which deck pages this window broadcast back.

/** What the test drives and reads back through `window.stagePage`. */
export interface StagePage {
  /** Plays the main window's broadcast. */
  sendStage(state: StageState): void;
  /** Plays the cockpit pointing at the Stage. */
  sendPointer(pointer: StagePointer): void;
  /** The deck pages this window announced, in order. */
  announced: number[];
  /** What this window told the cockpit about its asset, in order. */
  reports: StageReport[];
}

const listeners = new Set<(state: StageState) => void>();
const pointerListeners = new Set<(pointer: StagePointer) => void>();
const page: StagePage = {
  sendStage(state) {
    for (const listener of listeners) listener(state);
  },
  sendPointer(pointer) {
    for (const listener of pointerListeners) listener(pointer);
  },
  announced: [],
  reports: [],
};

const platform: Pick<
  Platform,
  | "onStageState"
  | "requestStageState"
  | "stageMounted"
  | "setStageFullscreen"
  | "broadcastStage"
  | "reportStage"
  | "onStageVideo"
  | "onStagePointer"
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
  async reportStage(report) {
    page.reports.push(report);
  },
  onStageVideo() {
    return () => undefined;
  },
  onStagePointer(handler) {
    pointerListeners.add(handler);
    return () => pointerListeners.delete(handler);
  },
};
// A real core, so what the Stage window keeps lands in the state its view reads.
const core = new StoreCore(platform as Platform, {} as ApiClient, {} as TelemetryQueue);
const store = {
  platform,
  stageWindow: stageWindowOperations(core),
  get state() {
    return core.state;
  },
  subscribe: (listener: () => void) => core.subscribe(listener),
} as unknown as PresenterStore;

Object.assign(window, { stagePage: page });
createRoot(document.getElementById("root")!).render(
  <PresenterStoreContext.Provider value={store}>
    <StageWindow />
  </PresenterStoreContext.Provider>,
);
