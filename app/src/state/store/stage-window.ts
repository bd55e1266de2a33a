import { clampPage, pageForArrival } from "../../lib/deck/layout.ts";
import type { StagePointer, StageState, StageVideoCommand, StageVideoReport } from "../../platform/types.ts";
import type { StageView } from "../stage.ts";
import type { StoreCore } from "./core.ts";

export interface StageWindowOperations {
  /** Listens, asks for the state and says the page runs; returns what undoes the listening. */
  start(options: { fullscreen: boolean }): () => void;
  announcePage(page: number): void;
  /** A link followed on the Stage itself: it plays here at once and the cockpit drives it from then on. */
  announceLink(address: string): void;
  /** Turns the deck on screen by one page from this window's keys; true when a page was turned. */
  turnPage(step: -1 | 1): boolean;
  takePageCount(count: number): void;
  takeAssetError(message: string | null): void;
  takeLinkRefusal(message: string): void;
  takeVideo(video: StageVideoReport | null): void;
  setPlayerOpen(open: boolean): void;
  playerOpen(): boolean;
  leaveFullscreen(): void;
  toggleFullscreen(): void;
  onVideoCommand(handler: (command: StageVideoCommand) => void): () => void;
  /** Where the rep points; the Stage keeps only what is about the asset it draws. */
  onPointer(handler: (pointer: StagePointer) => void): () => void;
}

/**
 * The Stage window's side: it keeps the state the main window broadcast in `state.stageLink.view`
 * (a page belongs to the deck it was counted on), tells the cockpit the page the client reads and what became of the
 * asset, and carries the window's own fullscreen keys to the shell. Nothing in it draws words:
 * whatever the rep must read goes to the cockpit in a report.
 */
export function stageWindowOperations(core: StoreCore): StageWindowOperations {
  const { platform } = core;
  const ignore = () => undefined;
  const current = (): StageView => core.state.stageLink.view;
  // Read by the keys, never drawn.
  let loadedPages = 0;
  let assetError: string | null = null;
  let linkRefusal: string | null = null;
  let video: StageVideoReport | null = null;
  let playerIsOpen = false;
  let fullscreen = false;

  const show = (next: Partial<StageView>) => core.dispatch({ type: "stage-view-shown", view: { ...current(), ...next } });

  const report = () => {
    platform.reportStage({ url: current().state.url, assetError, linkRefusal, video }).catch(ignore);
  };

  function receive(incoming: StageState): void {
    const { state: shown, attempt } = current();
    // A page number belongs to the deck it was counted on; a blank keeps naming the deck it hides.
    const next = { ...incoming, deckPage: pageForArrival(incoming, shown.itemId) };
    if (next.url !== shown.url) {
      assetError = null;
      linkRefusal = null;
      video = null;
      loadedPages = 0;
      show({ state: next });
      report();
      return;
    }
    if (assetError !== null && next.url) {
      // The rep presented the same file again, which the cockpit suggests: it may be there now.
      assetError = null;
      show({ state: next, attempt: attempt + 1 });
      report();
      return;
    }
    show({ state: next });
  }

  function announcePage(page: number): void {
    const shown = current().state;
    if (shown.deckPage === page) return;
    const next = { ...shown, deckPage: page };
    show({ state: next });
    platform.broadcastStage(next).catch(ignore);
  }

  function setFullscreen(value: boolean): void {
    fullscreen = value;
    platform.setStageFullscreen(value).catch(() => {
      // Refused: the window stayed as it was, so the next toggle must ask for the same change again.
      if (fullscreen === value) fullscreen = !value;
    });
  }

  return {
    start(options) {
      fullscreen = options.fullscreen;
      const unsubscribe = platform.onStageState(receive);
      // This window may open after something is already on screen, so it asks rather than waits.
      platform.requestStageState().catch(ignore);
      // Without this the shell cannot tell "nothing to show" from "page never loaded".
      platform.stageMounted().catch(ignore);
      return unsubscribe;
    },
    announcePage,
    announceLink(address) {
      const next = { ...current().state, link: address };
      show({ state: next });
      platform.broadcastStage(next).catch(ignore);
    },
    turnPage(step) {
      const shown = current().state;
      if (shown.kind !== "deck" || shown.blank || !shown.url || playerIsOpen) return false;
      const count = shown.pageCount ?? loadedPages;
      const requested = shown.deckPage + step;
      const target = count > 0 ? clampPage(requested, count) : Math.max(1, requested);
      if (target === shown.deckPage) return false;
      announcePage(target);
      return true;
    },
    takePageCount(count) {
      loadedPages = count;
    },
    takeAssetError(message) {
      if (assetError === message) return;
      assetError = message;
      report();
    },
    takeLinkRefusal(message) {
      if (linkRefusal === message) return;
      linkRefusal = message;
      report();
    },
    takeVideo(next) {
      video = next;
      report();
    },
    setPlayerOpen(open) {
      playerIsOpen = open;
    },
    playerOpen: () => playerIsOpen,
    leaveFullscreen: () => setFullscreen(false),
    toggleFullscreen: () => setFullscreen(!fullscreen),
    onVideoCommand(handler) {
      // Only commands for the video on screen: one sent just before a move belongs to the last item.
      return platform.onStageVideo((command) => {
        if (command.url === current().state.url) handler(command);
      });
    },
    onPointer: (handler) => platform.onStagePointer(handler),
  };
}
