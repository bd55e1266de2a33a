import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { selectCurrentItem, selectStageState, selectUpNext } from "../../state/selectors.ts";
import { selectKeymap } from "../../state/selectors/keymap.ts";
import type { AppState } from "../../state/state.ts";
import type { PresenterStore } from "../../state/store/index.ts";
import { useAppState, usePresenterStore } from "../../state/store/react.ts";
import { Cockpit } from "./Cockpit.tsx";
import { deckPageCount } from "../../lib/deck/turns.ts";
import { InlineStage } from "./InlineStage.tsx";
import type { PresenterCommand } from "./keys.ts";
import { decideKey } from "./keys.ts";
import { isTextField } from "./usePresentKeys.ts";
import { StageMonitor } from "./StageMonitor.tsx";
import { useStageReport, useStageWindowStatus } from "./useStageReport.ts";

/** Dispatched on the main window by anything outside the screen that wants the inline image zoomed. */
export const TOGGLE_ZOOM_EVENT = "orvane:toggle-zoom";

/** The screen's own view of the entry on stage; none of it is persisted or broadcast. */
interface PresenterView {
  index: number;
  itemId: string | null;
  zoomed: boolean;
  /** What the inline deck viewer counted after opening the document; 0 = nothing reported. */
  reportedPageCount: number;
}

function freshView(state: AppState): PresenterView {
  return { index: state.presenting.index, itemId: selectCurrentItem(state)?.itemId ?? null, zoomed: false, reportedPageCount: 0 };
}

const belongsTo = (view: PresenterView, state: AppState): boolean =>
  view.index === state.presenting.index && view.itemId === (selectCurrentItem(state)?.itemId ?? null);

function run(store: PresenterStore, command: PresenterCommand): void {
  switch (command.type) {
    case "next":
      void store.next();
      return;
    case "previous":
      void store.previous();
      return;
    case "page":
      void store.setDeckPage(command.page);
      return;
    case "blank":
      void store.setBlank(command.blank);
      return;
    case "present":
      void store.presentRunOfShow(command.from);
      return;
  }
}

/** The rep's private surface while presenting: what is on the Stage, and the cockpit beside it. */
export function PresenterScreen() {
  const store = usePresenterStore();
  const state = useAppState();
  const item = selectCurrentItem(state);

  // A zoom or a page count belongs to the entry it was taken on; a move starts afresh.
  const [storedView, setView] = useState<PresenterView>(() => freshView(state));
  let view = storedView;
  if (!belongsTo(view, state)) {
    view = freshView(state);
    setView(view);
  }
  const pageCount = deckPageCount(view.reportedPageCount, item);

  // Read by the key handler at the moment of the press; the store's own state is read there too.
  const viewForKeys = useRef(view);
  const playerOpen = useRef(false);
  useLayoutEffect(() => {
    viewForKeys.current = view;
  });

  useEffect(() => {
    function onKey(event: KeyboardEvent) {
      // A press another handler already answered (the page's own shortcut binding in a browser
      // tab) must not be answered twice: two blank toggles cancel out.
      if (event.defaultPrevented || isTextField(event.target)) return;
      const current = store.state;
      const shown = viewForKeys.current;
      const reported = belongsTo(shown, current) ? shown.reportedPageCount : 0;
      const onStage = selectCurrentItem(current);
      const decision = decideKey(event, {
        deck: { isDeck: onStage?.kind === "deck", page: current.presenting.deckPage, pageCount: deckPageCount(reported, onStage) },
        blank: current.presenting.blank,
        playerOpen: playerOpen.current,
      }, selectKeymap(current));
      if (decision.suppressDefault) event.preventDefault();
      if (decision.command) run(store, decision.command);
    }
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [store]);

  const toggleZoom = useCallback(() => setView((shown) => ({ ...shown, zoomed: !shown.zoomed })), []);
  useEffect(() => {
    window.addEventListener(TOGGLE_ZOOM_EVENT, toggleZoom);
    return () => window.removeEventListener(TOGGLE_ZOOM_EVENT, toggleZoom);
  }, [toggleZoom]);

  // Stable, so the inline Stage never sees a new callback as a reason to redo its work.
  const reportPageCount = useCallback((count: number) => setView((shown) => ({ ...shown, reportedPageCount: count })), []);
  // The deck is in this window, so a scroll is already the cockpit's own page.
  const followPage = useCallback((page: number) => void store.setDeckPage(page), [store]);
  const notePlayer = useCallback((open: boolean) => {
    playerOpen.current = open;
  }, []);

  const { deckPage } = state.presenting;
  const report = useStageReport();
  const stageWindow = useStageWindowStatus();
  // The store's own derivation, taken from the snapshot this render drew, so Stage and cockpit agree.
  const stageState = useMemo(() => selectStageState(state), [state]);
  return (
    <main className="presenter">
      {store.platform.capabilities.multiWindow ? (
        <StageMonitor
          state={stageState}
          report={report}
          upNext={selectUpNext(state)}
          deckPageCount={pageCount}
          stageWindow={stageWindow}
          onReopenStage={() => void store.reopenStage()}
        />
      ) : (
        <InlineStage
          state={stageState}
          deckPage={deckPage}
          onPageCount={reportPageCount}
          onPageChange={followPage}
          onPlayerOpen={notePlayer}
          zoomed={view.zoomed}
          onToggleZoom={toggleZoom}
        />
      )}
      <Cockpit deckPageCount={pageCount} zoomed={view.zoomed} />
    </main>
  );
}
