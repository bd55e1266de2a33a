import type { ManifestItem } from "@orvane/shared";
import { SHORTCUTS } from "../../lib/shortcuts.ts";
import type { ShortcutAction, StageState, StageWindowInfo } from "../../platform/types.ts";
import { emptyStageState } from "../../platform/types.ts";
import { selectCurrentItem } from "../selectors.ts";
import type { AppState } from "../state.ts";
import { ownEntry } from "../state.ts";
import type { StoreCore } from "./core.ts";
import { messageOf } from "./core.ts";

/** Long enough for a cold web view to mount on a slow laptop. */
export const STAGE_LOAD_CHECK_MS = 5_000;
/** Destroying a window is a message to the shell's event loop; this gives it time to run. */
export const STAGE_CLOSE_CHECK_MS = 250;
export const CLOCK_TICK_MS = 1_000;

export const NOT_ON_DEVICE = "That item is not on this device yet. Download it first, or pick something already synced.";
export const NOTHING_SELECTED = "Nothing selected to present.";
export const STAGE_NOT_OPENED = "Could not open the stage window. Presenting in this window instead.";
export const NO_STAGE_TO_CLOSE =
  "There was no Stage window in this copy of the app to close. If one is still on screen, it belongs to another copy: quit every Orvane Presenter process and start again.";

export interface PresentingOperations {
  present(itemIds: readonly string[], startIndex: number): Promise<void>;
  presentSelection(): Promise<void>;
  goto(index: number): Promise<void>;
  next(): Promise<void>;
  previous(): Promise<void>;
  setBlank(blank: boolean): Promise<void>;
  setDeckPage(page: number): Promise<void>;
  stopPresenting(): Promise<void>;
  /** What the Stage shows, derived from the state; the single-window layout draws it. */
  stageState(): StageState;
}

/** How a window is named in messages: enough to tell a stray window from the one just opened. */
export function describeWindow(window: StageWindowInfo): string {
  return `${window.label} — ${window.url || "no address"}, ${window.visible ? "visible" : "hidden"}`;
}

export function stageNotLoadedError(window: StageWindowInfo): string {
  return `The Stage window opened but no page loaded in it, so the client's screen is black: ${describeWindow(window)}. Press Present again — the same window is reused and a second attempt usually loads it — and quit every other copy of Orvane Presenter, because a window left behind by an older install looks exactly like this one.`;
}

function itemOf(state: AppState, itemId: string): ManifestItem | null {
  return state.manifest?.items.find((item) => item.itemId === itemId) ?? null;
}

function presentationArtifact(item: ManifestItem) {
  return item.artifacts.find((artifact) => artifact.id === item.presentationArtifactId) ?? null;
}

export function selectStageState(state: AppState): StageState {
  const item = selectCurrentItem(state);
  const artifact = item && presentationArtifact(item);
  const stored = item ? ownEntry(state.blobs, item.itemId) : undefined;
  return {
    blank: state.presenting.blank || item === null,
    kind: item?.kind ?? null,
    itemId: item?.itemId ?? null,
    title: item?.title ?? null,
    url: state.stageUrl,
    mime: artifact?.mime ?? null,
    pageCount: artifact?.pageCount ?? null,
    deckPage: state.presenting.deckPage,
    cueInMs: null,
    cueOutMs: null,
    stale: item !== null && (!stored || stored.versionId !== item.currentVersionId),
  };
}

const sameQueue = (a: readonly string[], b: readonly string[]): boolean =>
  a.length === b.length && a.every((id, i) => id === b[i]);

interface Slot {
  itemId: string;
  versionId: string | null;
  startedAtMs: number;
}

/**
 * The store's presenting side: what goes on the Stage, the Stage window's life, the clock, the
 * telemetry slots and the three system-wide keys. Every step reads `core.state` after its waits.
 */
export function presentingOperations(core: StoreCore, refreshCatalogue: () => Promise<void>): PresentingOperations {
  const { platform } = core;
  const inStageWindow = platform.isStageWindow();
  const timers = new Set<ReturnType<typeof setTimeout>>();
  let slot: Slot | null = null;

  const sleep = (ms: number): Promise<void> =>
    new Promise((resolve) => {
      const timer = setTimeout(() => {
        timers.delete(timer);
        resolve();
      }, ms);
      timers.add(timer);
    });

  // A broadcast is a notification: the Stage window asks again when it mounts.
  const broadcast = (state: StageState): Promise<void> => platform.broadcastStage(state).catch(() => undefined);

  async function buildStageState(itemId: string | null, blank = false, page = core.state.presenting.deckPage): Promise<StageState> {
    const blankState: StageState = { ...emptyStageState, deckPage: page };
    if (itemId === null || blank) return blankState;
    const item = itemOf(core.state, itemId);
    const stored = ownEntry(core.state.blobs, itemId);
    if (!item || !stored) return { ...blankState, itemId, title: item?.title ?? null };
    const url = await platform.resolveUrl(stored);
    const artifact = presentationArtifact(item);
    return {
      blank: false,
      kind: item.kind,
      itemId,
      title: item.title,
      url,
      mime: stored.mime || artifact?.mime || "",
      pageCount: artifact?.pageCount ?? null,
      deckPage: page,
      cueInMs: null,
      cueOutMs: null,
      stale: stored.versionId !== item.currentVersionId,
    };
  }

  function closeSlot(): void {
    if (!slot) return;
    core.recordPresentation({
      itemId: slot.itemId,
      versionId: slot.versionId,
      runOfShowId: null,
      startedAt: new Date(slot.startedAtMs).toISOString(),
      endedAt: new Date().toISOString(),
    });
    slot = null;
  }

  async function checkStageLoaded(): Promise<void> {
    await sleep(STAGE_LOAD_CHECK_MS);
    let report: StageWindowInfo[];
    try {
      report = await platform.windowReport();
    } catch {
      return;
    }
    const stage = report.find((window) => window.label === "stage");
    // Only an explicit false is a fault: null means nothing can answer, not that nothing loaded.
    if (stage && stage.mounted === false) core.error(stageNotLoadedError(stage));
  }

  async function putOnScreen(queue: readonly string[], index: number): Promise<void> {
    const itemId = queue[index] ?? null;
    let state: StageState;
    try {
      // Page 1 is given explicitly: the state is built before the reducer's own page reset lands.
      state = await buildStageState(itemId, false, 1);
    } catch (error) {
      core.notice(messageOf(error, NOT_ON_DEVICE));
      return;
    }
    if (itemId === null || state.url === null) {
      core.notice(itemId === null ? NOTHING_SELECTED : NOT_ON_DEVICE);
      return;
    }

    const nowMs = Date.now();
    closeSlot();
    slot = { itemId, versionId: itemOf(core.state, itemId)?.currentVersionId ?? null, startedAtMs: nowMs };
    core.dispatch({ type: "stage-url", stageUrl: state.url });
    const presenting = core.state.presenting;
    if (!presenting.active) {
      core.dispatch({ type: "present-start", queue, index, stageUrl: state.url, nowMs });
    } else if (sameQueue(presenting.queue, queue)) {
      core.dispatch({ type: "present-goto", index, stageUrl: state.url });
      // The new entry goes out unblanked; a flag left set would make the next Blank press a no-op.
      if (presenting.blank) core.dispatch({ type: "present-blank", blank: false });
    } else {
      // A different list while presenting replaces the queue; moving within the old one would
      // leave the cockpit naming another item than the one on the Stage. The clock runs on.
      core.dispatch({ type: "present-start", queue, index, stageUrl: state.url, nowMs: presenting.startedAtMs ?? nowMs });
      core.dispatch({ type: "tick", nowMs });
    }

    // Not awaited: a notification must not stand in front of what the rep asked for.
    void broadcast(state);

    if (!platform.capabilities.multiWindow || inStageWindow) return;
    try {
      await platform.openStageWindow();
    } catch (error) {
      core.notice(messageOf(error, STAGE_NOT_OPENED));
      return;
    }
    void checkStageLoaded();
  }

  async function present(itemIds: readonly string[], startIndex: number): Promise<void> {
    await putOnScreen([...itemIds], startIndex);
  }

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

  async function next(): Promise<void> {
    const { queue, index } = core.state.presenting;
    if (index + 1 < queue.length) await putOnScreen(queue, index + 1);
  }

  async function previous(): Promise<void> {
    const { queue, index } = core.state.presenting;
    if (index > 0) await putOnScreen(queue, index - 1);
  }

  const currentItemId = (): string | null => selectCurrentItem(core.state)?.itemId ?? null;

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

  async function confirmStageClosed(): Promise<void> {
    try {
      const outcome = await platform.closeStageWindow();
      await sleep(STAGE_CLOSE_CHECK_MS);
      const report = await platform.windowReport();
      const stage = report.find((window) => window.label === "stage" && window.visible);
      if (stage) {
        core.error(
          outcome.existed
            ? `The Stage window did not close: ${describeWindow(stage)}`
            : `A window called stage is open that the close command could not find: ${describeWindow(stage)}`,
        );
      } else if (!outcome.existed) {
        const others = report.filter((window) => window.visible && window.label !== "main");
        if (others.length > 0) {
          core.error(`The Stage window closed, and these windows did not: ${others.map(describeWindow).join("; ")}`);
        } else {
          core.notice(NO_STAGE_TO_CLOSE);
        }
      }
    } catch (error) {
      core.error(`The Stage window would not close: ${messageOf(error, "no reason was given")}`);
    }
  }

  async function stopPresenting(): Promise<void> {
    closeSlot();
    core.dispatch({ type: "present-stop" });
    // Closing is what the rep asked for; it must not wait behind a notification a stalled shell
    // might never complete.
    void broadcast({ ...emptyStageState, deckPage: 1 });
    // A browser tab has no Stage window of its own, so finding none there is not news.
    if (platform.capabilities.multiWindow && !inStageWindow) await confirmStageClosed();
    void core.flushTelemetry();
    // The mirror and the deletion of destroyed items waited for the presentation to end.
    void refreshCatalogue();
  }

  // The Stage window never answers: its store has no library, and its blank answer, needing no
  // I/O, would arrive after the cockpit's real one and win.
  if (!inStageWindow) {
    const stopAnswering = platform.onStageRequest(() => {
      const { active, blank } = core.state.presenting;
      // Only a presentation puts anything on the shared screen; the item merely selected in the
      // library is not the client's to see.
      const itemId = active ? currentItemId() : null;
      void buildStageState(itemId, blank)
        .then(broadcast)
        .catch(() => undefined);
    });
    core.onDispose(stopAnswering);
  }

  // A rep can page a deck in the Stage window itself; the cockpit's counter follows the client's page.
  const stopListening = platform.onStageState((announced) => {
    const current = currentItemId();
    if (current !== null && announced.itemId === current && announced.deckPage !== core.state.presenting.deckPage) {
      core.dispatch({ type: "present-deck-page", page: announced.deckPage });
    }
  });
  core.onDispose(stopListening);

  let clock: ReturnType<typeof setInterval> | null = null;
  const stopClock = (): void => {
    if (clock !== null) clearInterval(clock);
    clock = null;
  };
  core.watch((previousState, nextState) => {
    if (previousState.presenting.active === nextState.presenting.active) return;
    stopClock();
    if (nextState.presenting.active) {
      clock = setInterval(() => core.dispatch({ type: "tick", nowMs: Date.now() }), CLOCK_TICK_MS);
    }
  });
  core.onDispose(() => {
    stopClock();
    for (const timer of timers) clearTimeout(timer);
    timers.clear();
  });

  // Unregistering is global in the shell, so only the main window's store owns the keys.
  if (!inStageWindow) {
    const handlers: Record<ShortcutAction, () => Promise<void>> = {
      blankScreen: () => setBlank(!core.state.presenting.blank),
      nextItem: next,
      previousItem: previous,
    };
    const bindings = SHORTCUTS.map(({ action, accelerator }) => ({ action, accelerator }));
    platform
      .registerShortcuts(bindings, (action) => void handlers[action]())
      .catch((error: unknown) => core.notice(`The presenting shortcuts are not available: ${messageOf(error, "the system refused them")}.`));
    core.onDispose(() => void platform.unregisterShortcuts().catch(() => undefined));
  }

  return {
    present,
    presentSelection,
    goto: (index) => putOnScreen(core.state.presenting.queue, index),
    next,
    previous,
    setBlank,
    setDeckPage,
    stopPresenting,
    stageState: () => selectStageState(core.state),
  };
}
