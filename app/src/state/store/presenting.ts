import { catalogPageCount, turnedPage } from "../../lib/deck/turns.ts";
import { classifyLink, UNFRAMED_PAGE } from "../../lib/deck/links.ts";
import { emptyStageState, type StageState } from "../../platform/types.ts";
import { selectCurrentItem, selectStageState } from "../selectors/presenting.ts";
import type { StoreCore } from "./core.ts";
import { messageOf } from "./core.ts";
import { startPresentingClock } from "./presenting-clock.ts";
import { keymapOperations, type KeymapOperations } from "./keymap.ts";
import { bindPresentingShortcuts } from "./presenting-shortcuts.ts";
import { trackShortcutReach } from "./shortcut-reach.ts";
import { stageLink, type StageLink } from "./stage-link.ts";
import { stageStateBuilder } from "./stage-state.ts";
import { stageWindowChecks } from "./stage-window-checks.ts";
import { stageWindowTracking } from "./stage-window-status.ts";
import { stageWindowOperations, type StageWindowOperations } from "./stage-window.ts";
import { telemetrySlot } from "./telemetry-slot.ts";
import { tallyMeetings } from "./meeting-tally.ts";

export { NO_STAGE_TO_CLOSE, STAGE_CLOSE_CHECK_MS, STAGE_LOAD_CHECK_MS, describeWindow, stageNotLoadedError } from "./stage-window-checks.ts";
export { CLOCK_TICK_MS } from "./presenting-clock.ts";
export type { StageWindowStatus } from "../stage.ts";

export const NOT_ON_DEVICE = "That item is not on this device yet. Download it first, or pick something already synced.";
export const NOTHING_SELECTED = "Nothing selected to present.";
export const STAGE_NOT_OPENED = "Could not open the stage window. Presenting in this window instead.";
export const NOT_A_WEB_LINK = "That link is not a web address, so there is nothing to play on the Stage.";
export const RUN_OF_SHOW_EMPTY = "The run of show is empty. Add items to it first, then present it.";

export interface StepOptions {
  /** The deck's length as the caller counted it; the catalogue's count otherwise. */
  pageCount?: number;
  /** A held key pages to a deck's end and stops there; only a fresh press leaves the entry. */
  held?: boolean;
}

export interface PresentingOperations extends StageLink, KeymapOperations {
  present(itemIds: readonly string[], startIndex: number): Promise<void>;
  presentSelection(): Promise<void>;
  goto(index: number): Promise<void>;
  next(): Promise<void>;
  previous(): Promise<void>;
  /**
   * A clicker's step: a deck's next or previous page, or the neighbouring entry past its ends
   * and for anything that is not a deck.
   */
  step(delta: 1 | -1, options?: StepOptions): Promise<void>;
  /** Presents the run of show from its start, or from the selected entry. */
  presentRunOfShow(from: "start" | "selection"): Promise<void>;
  /** Puts the entry at `index` on the Stage opened at `page`: what the rep looked at privately. */
  showOnStage(index: number, page: number): Promise<void>;
  /**
   * What the Stage would show for the entry at `index` on `page`, by the Stage's own rule, for
   * the rep's eyes only: nothing is broadcast and nothing on the Stage moves.
   */
  lookAheadState(index: number, page: number): Promise<StageState>;
  setBlank(blank: boolean): Promise<void>;
  setDeckPage(page: number): Promise<void>;
  stopPresenting(): Promise<void>;
  /**
   * Plays a link of the deck's page on the Stage alone, in place of the page; a link to a page
   * that is not a player stays off the Stage, and the rep is told why.
   */
  playDeckLink(address: string): Promise<void>;
  /** Back to the deck, on the page the link was on. */
  closeDeckLink(): Promise<void>;
  /** Puts away the meeting in numbers shown after Stop; it stays kept with the person's record. */
  closeMeetingSummary(): void;
  /** What the Stage shows, derived from the state; the single-window layout draws it. */
  stageState(): StageState;
  /** Opens the Stage window again, or brings it back from minimised, behind the cockpit. */
  reopenStage(): Promise<void>;
  /** Moves the Stage to the monitor the shell offered, or (false) leaves it where it is. */
  answerMonitorOffer(move: boolean): Promise<void>;
  /** The Stage window's own side; only that window starts it. */
  readonly stageWindow: StageWindowOperations;
}

/**
 * The store's presenting side: what goes on the Stage and when the Stage window opens. Moves are
 * taken one at a time in the order they were asked for, so each reads the position the previous
 * one left: three quick presses of Next move three entries.
 */
export function presentingOperations(core: StoreCore, refreshCatalogue: () => Promise<void>): PresentingOperations {
  const { platform } = core;
  const inStageWindow = platform.isStageWindow();
  const buildStageState = stageStateBuilder(core);
  const checks = stageWindowChecks(core);
  const tracking = stageWindowTracking(core);
  const slot = telemetrySlot(core);

  let moves: Promise<unknown> = Promise.resolve();
  function inTurn<T>(move: () => Promise<T>): Promise<T> {
    const result = moves.then(move, move);
    moves = result.catch(() => undefined);
    return result;
  }

  // A broadcast is a notification: the Stage window asks again when it mounts.
  const broadcast = (state: StageState): Promise<void> => platform.broadcastStage(state).catch(() => undefined);

  /**
   * Puts the entry on screen; answers whether this started the presentation. `within` is a move
   * inside the presentation's own queue rather than a list the rep presented.
   */
  async function putOnScreen(queue: readonly string[], index: number, within: boolean, deckPage = 1): Promise<boolean> {
    const itemId = queue[index] ?? null;
    let state: StageState;
    try {
      // The page is given explicitly: the state is built before the reducer's own page lands.
      state = await buildStageState(itemId, false, deckPage, null);
    } catch (error) {
      core.notice(messageOf(error, NOT_ON_DEVICE));
      return false;
    }
    if (itemId === null || state.url === null) {
      core.notice(itemId === null ? NOTHING_SELECTED : NOT_ON_DEVICE);
      return false;
    }

    const nowMs = Date.now();
    slot.open(itemId, core.state.manifest?.items.find((item) => item.itemId === itemId)?.currentVersionId ?? null, nowMs);
    const starting = !core.state.presenting.active;
    core.dispatch(
      within
        ? { type: "present-goto", index, stageUrl: state.url, nowMs, deckPage }
        : { type: "present-start", queue, index, stageUrl: state.url, nowMs },
    );
    // Not awaited: a notification must not stand in front of what the rep asked for.
    void broadcast(state);
    return starting;
  }

  /**
   * The entry that starts a presentation opens the Stage window; later entries reach it by
   * broadcast alone, unless the shell said the rep closed or minimised it. The shell opens and
   * brings it back behind the cockpit, leaving the rep the focus.
   */
  async function openStageWindow(): Promise<void> {
    if (!platform.capabilities.multiWindow || inStageWindow) return;
    try {
      await platform.openStageWindow();
    } catch (error) {
      core.notice(messageOf(error, STAGE_NOT_OPENED));
      return;
    }
    tracking.opened();
    void checks.checkLoaded();
    void tracking.checkCoverage();
  }

  async function enter(queue: () => readonly string[] | null, index: () => number, within: boolean, deckPage = 1): Promise<void> {
    let moved = false;
    const started = await inTurn(async () => {
      const ids = queue();
      moved = ids !== null;
      return ids === null ? false : putOnScreen(ids, index(), within, deckPage);
    });
    if (started || (moved && core.state.presenting.active && tracking.needsOpening())) await openStageWindow();
  }

  async function reopenStage(): Promise<void> {
    if (core.state.presenting.active) await openStageWindow();
  }

  const present = (itemIds: readonly string[], startIndex: number) => enter(() => [...itemIds], () => startIndex, false);

  async function presentSelection(): Promise<void> {
    const current = selectCurrentItem(core.state);
    if (!current) return;
    const suggestion = core.state.suggestion;
    if (suggestion && suggestion.slots.length > 0) {
      const ids = suggestion.slots.map((suggested) => suggested.itemId);
      await present(ids, Math.max(ids.indexOf(current.itemId), 0));
      return;
    }
    await present([current.itemId], 0);
  }

  // Each reads the position when its turn comes, not when it was asked for.
  const next = () => {
    const within = () => core.state.presenting.index + 1 < core.state.presenting.queue.length;
    return enter(() => (within() ? core.state.presenting.queue : null), () => core.state.presenting.index + 1, true);
  };
  const previous = () =>
    enter(() => (core.state.presenting.index > 0 ? core.state.presenting.queue : null), () => core.state.presenting.index - 1, true);
  const goto = (index: number) => enter(() => core.state.presenting.queue, () => index, true);

  const currentItemId = (): string | null => selectCurrentItem(core.state)?.itemId ?? null;

  async function step(delta: 1 | -1, options: StepOptions = {}): Promise<void> {
    const current = selectCurrentItem(core.state);
    const { active, deckPage } = core.state.presenting;
    if (!active) return;
    const pageCount = options.pageCount ?? catalogPageCount(current);
    const page = turnedPage({ isDeck: current?.kind === "deck", page: deckPage, pageCount }, delta);
    if (page !== null) return setDeckPage(page);
    if (options.held) return;
    return delta > 0 ? next() : previous();
  }

  async function presentRunOfShow(from: "start" | "selection"): Promise<void> {
    const { planned } = core.state;
    if (planned.length === 0) {
      core.notice(RUN_OF_SHOW_EMPTY);
      return;
    }
    const selected = from === "selection" ? planned.indexOf(currentItemId() ?? "") : 0;
    await present(planned, Math.max(selected, 0));
  }

  // A page of the entry already on the Stage is a page turn, and the entry's time on screen runs
  // on; like any entry put there, it goes out unblanked, in one broadcast.
  async function showOnStage(index: number, page: number): Promise<void> {
    const { active, index: shown } = core.state.presenting;
    if (!active || index !== shown) return enter(() => core.state.presenting.queue, () => index, true, Math.max(1, page));
    core.dispatch({ type: "present-deck-page", page });
    core.dispatch({ type: "present-blank", blank: false });
    await broadcastCurrent(page);
  }

  /** The current item's state with the presentation's blank flag, or with the page given. */
  async function broadcastCurrent(page?: number): Promise<void> {
    let state: StageState;
    try {
      state = await buildStageState(currentItemId(), core.state.presenting.blank);
    } catch {
      return;
    }
    await broadcast(page === undefined ? state : { ...state, deckPage: Math.max(1, page) });
  }

  async function setBlank(blank: boolean): Promise<void> {
    core.dispatch({ type: "present-blank", blank });
    await broadcastCurrent();
  }

  // Sent at once rather than after the redraw: a lag on a page turn is what a client notices.
  async function setDeckPage(page: number): Promise<void> {
    core.dispatch({ type: "present-deck-page", page });
    await broadcastCurrent(page);
  }

  async function playDeckLink(address: string): Promise<void> {
    const current = selectCurrentItem(core.state);
    if (!core.state.presenting.active || current?.kind !== "deck") return;
    const { kind } = classifyLink(address);
    if (kind === "page" || kind === "external") {
      core.notice(kind === "page" ? UNFRAMED_PAGE : NOT_A_WEB_LINK);
      return;
    }
    core.dispatch({ type: "present-link", url: address });
    await broadcastCurrent();
  }

  async function closeDeckLink(): Promise<void> {
    if (core.state.presenting.link === null) return;
    core.dispatch({ type: "present-link", url: null });
    await broadcastCurrent();
  }

  async function stopPresenting(): Promise<void> {
    // A Stage the rep closed has nothing left to close, and saying so would only alarm.
    const closedAlready = core.state.stageLink.status.window === "closed";
    tracking.reset();
    await inTurn(async () => {
      slot.close();
      core.dispatch({ type: "present-stop" });
      // Closing is what the rep asked for; it must not wait behind a notification a stalled shell
      // might never complete.
      void broadcast({ ...emptyStageState, deckPage: 1 });
    });
    // A browser tab has no Stage window of its own, so finding none there is not news.
    if (platform.capabilities.multiWindow && !inStageWindow) await checks.closeAndConfirm(closedAlready);
    void core.flushTelemetry();
    // The mirror and the deletion of destroyed items waited for the presentation to end.
    void refreshCatalogue();
  }

  startPresentingClock(core);
  if (!inStageWindow) tallyMeetings(core);

  // The Stage window never answers requests nor owns the keys: its store has no library, and its
  // blank answer, needing no I/O, would arrive after the cockpit's real one and win.
  const link = inStageWindow ? null : stageLink(core, currentStageState);
  const shortcuts = inStageWindow
    ? null
    : bindPresentingShortcuts(core, {
        stepForward: () => step(1),
        stepBack: () => step(-1),
        toggleBlank: () => setBlank(!core.state.presenting.blank),
        nextItem: next,
        previousItem: previous,
        presentFromStart: () => presentRunOfShow("start"),
        presentFromSelection: () => presentRunOfShow("selection"),
      });
  const keymap = keymapOperations(core, (open) => shortcuts?.setPaused(open));
  if (!inStageWindow) trackShortcutReach(core);

  // Only a presentation puts anything on the shared screen; the item merely selected in the
  // library is not the client's to see.
  function currentStageState(): Promise<StageState> {
    const { active, blank } = core.state.presenting;
    return buildStageState(active ? currentItemId() : null, blank);
  }

  const quiet = async () => undefined;
  return {
    present,
    presentSelection,
    goto,
    next,
    previous,
    step,
    presentRunOfShow,
    showOnStage,
    lookAheadState: (index, page) => buildStageState(core.state.presenting.queue[index] ?? null, false, Math.max(1, page), null),
    setBlank,
    setDeckPage,
    stopPresenting,
    playDeckLink,
    closeDeckLink,
    closeMeetingSummary: () => core.dispatch({ type: "meeting-summary-closed" }),
    stageState: () => selectStageState(core.state),
    reopenStage,
    answerMonitorOffer: (move) => tracking.answerMonitorOffer(move),
    playStageVideo: link?.playStageVideo ?? quiet,
    pauseStageVideo: link?.pauseStageVideo ?? quiet,
    setStageVideoMuted: link?.setStageVideoMuted ?? quiet,
    seekStageVideo: link?.seekStageVideo ?? quiet,
    pointAtStage: link?.pointAtStage ?? quiet,
    stageWindow: stageWindowOperations(core),
    ...keymap,
  };
}
