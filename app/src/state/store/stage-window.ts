import { clampPage, pageForArrival } from "../../lib/deck/layout.ts";
import { emptyStageState, type StageState, type StageVideoCommand, type StageVideoReport } from "../../platform/types.ts";
import type { StoreCore } from "./core.ts";

export interface StageWindowView {
  /** What the Stage draws. */
  state: StageState;
  /** Bumped to draw the Stage afresh, so a file that failed is read again rather than remembered. */
  attempt: number;
}

export interface StageWindowOperations {
  view(): StageWindowView;
  subscribe(listener: () => void): () => void;
  /** Listens, asks for the state and says the page runs; returns what undoes the listening. */
  start(options: { fullscreen: boolean }): () => void;
  announcePage(page: number): void;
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
}

/**
 * The Stage window's side: it keeps the state the main window broadcast (a page belongs to the
 * deck it was counted on), tells the cockpit the page the client reads and what became of the
 * asset, and carries the window's own fullscreen keys to the shell. Nothing in it draws words:
 * whatever the rep must read goes to the cockpit in a report.
 */
export function stageWindowOperations(core: StoreCore): StageWindowOperations {
  const { platform } = core;
  const ignore = () => undefined;
  const listeners = new Set<() => void>();
  let view: StageWindowView = { state: emptyStageState, attempt: 0 };
  // Read by the keys, never drawn.
  let loadedPages = 0;
  let assetError: string | null = null;
  let linkRefusal: string | null = null;
  let video: StageVideoReport | null = null;
  let playerIsOpen = false;
  let fullscreen = false;

  const show = (next: Partial<StageWindowView>) => {
    view = { ...view, ...next };
    for (const listener of [...listeners]) listener();
  };

  const report = () => {
    platform.reportStage({ url: view.state.url, assetError, linkRefusal, video }).catch(ignore);
  };

  function receive(incoming: StageState): void {
    const shown = view.state;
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
      show({ state: next, attempt: view.attempt + 1 });
      report();
      return;
    }
    show({ state: next });
  }

  function announcePage(page: number): void {
    if (view.state.deckPage === page) return;
    const next = { ...view.state, deckPage: page };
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
    view: () => view,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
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
    turnPage(step) {
      const shown = view.state;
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
        if (command.url === view.state.url) handler(command);
      });
    },
  };
}
