import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { selectKeymap } from "../../state/selectors/keymap.ts";
import { selectCurrentItem, selectStageState, selectUpNext } from "../../state/selectors/presenting.ts";
import type { PresenterStore } from "../../state/store/index.ts";
import { sameFields, useAppSelector, usePresenterStore } from "../../state/store/react.ts";
import { Cockpit } from "./Cockpit.tsx";
import { deckPageCount } from "../../lib/deck/turns.ts";
import { InlineStage } from "./InlineStage.tsx";
import { LookAhead, type LookAheadAt } from "./LookAhead.tsx";
import { useLookAheadState } from "./useLookAheadState.ts";
import type { PresenterCommand } from "./keys.ts";
import { decideKey } from "./keys.ts";
import { isTextField } from "./usePresentKeys.ts";
import { seen, StageMonitor } from "./StageMonitor.tsx";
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

/** Which entry is on stage: its place in the run of show and its item. */
interface Entry {
  index: number;
  itemId: string | null;
}

function freshView(entry: Entry): PresenterView {
  return { ...entry, zoomed: false, reportedPageCount: 0 };
}

const belongsTo = (view: PresenterView, entry: Entry): boolean => view.index === entry.index && view.itemId === entry.itemId;

/** What the screen itself answers rather than the store. */
interface ScreenCommands {
  leaveLookAhead: () => void;
  togglePointer: () => void;
}

function run(store: PresenterStore, command: PresenterCommand, screen: ScreenCommands): void {
  switch (command.type) {
    case "leave-look-ahead":
      screen.leaveLookAhead();
      return;
    case "toggle-pointer":
      screen.togglePointer();
      return;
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
  const item = useAppSelector(selectCurrentItem);
  const index = useAppSelector((state) => state.presenting.index);
  const entry: Entry = { index, itemId: item?.itemId ?? null };

  // A zoom or a page count belongs to the entry it was taken on; a move starts afresh.
  const [storedView, setView] = useState<PresenterView>(() => freshView(entry));
  let view = storedView;
  if (!belongsTo(view, entry)) {
    view = freshView(entry);
    setView(view);
  }
  const pageCount = deckPageCount(view.reportedPageCount, item);

  // Read by the key handler at the moment of the press; the store's own state is read there too.
  const viewForKeys = useRef(view);
  const playerOpen = useRef(false);
  // Where the cockpit itself is shared, a private look would be the client's too.
  const canLookAhead = store.platform.capabilities.multiWindow;
  const [lookAhead, setLookAhead] = useState<LookAheadAt | null>(null);
  // Off until the rep asks: a pointer that followed every glance at the cockpit would distract the client.
  const [pointerOn, setPointerOn] = useState(false);
  const togglePointer = useCallback(() => setPointerOn((on) => !on), []);
  const lookingAhead = useRef(false);
  useLayoutEffect(() => {
    viewForKeys.current = view;
    lookingAhead.current = lookAhead !== null;
  });

  useEffect(() => {
    function onKey(event: KeyboardEvent) {
      // A press another handler already answered (the page's own shortcut binding in a browser
      // tab) must not be answered twice: two blank toggles cancel out.
      if (event.defaultPrevented || isTextField(event.target)) return;
      const current = store.state;
      const shown = viewForKeys.current;
      const onStage = selectCurrentItem(current);
      const reported = belongsTo(shown, { index: current.presenting.index, itemId: onStage?.itemId ?? null })
        ? shown.reportedPageCount
        : 0;
      const decision = decideKey(event, {
        deck: { isDeck: onStage?.kind === "deck", page: current.presenting.deckPage, pageCount: deckPageCount(reported, onStage) },
        blank: current.presenting.blank,
        playerOpen: playerOpen.current,
        lookingAhead: lookingAhead.current,
      }, selectKeymap(current));
      if (decision.suppressDefault) event.preventDefault();
      if (decision.command) run(store, decision.command, { leaveLookAhead: () => setLookAhead(null), togglePointer });
    }
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [store, togglePointer]);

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

  const deckPage = useAppSelector((state) => state.presenting.deckPage);
  const report = useStageReport();
  const stageWindow = useStageWindowStatus();
  // The store's own derivation, kept while it draws the same, so Stage and cockpit agree.
  const stageState = useAppSelector(selectStageState, sameFields);
  const upNext = useAppSelector(selectUpNext, sameFields);
  const looked = useLookAheadState(store, lookAhead?.index ?? null);
  const showLooked = () => {
    if (!lookAhead) return;
    setLookAhead(null);
    void store.showOnStage(lookAhead.index, lookAhead.page);
  };
  return (
    <main className="presenter">
      {store.platform.capabilities.multiWindow ? (
        <StageMonitor
          state={stageState}
          report={report}
          upNext={upNext}
          deckPageCount={pageCount}
          stageWindow={stageWindow}
          onReopenStage={() => void store.reopenStage()}
          onPlayLink={(address) => void store.playDeckLink(address)}
          onMonitorOffer={(move) => void store.answerMonitorOffer(move)}
          pointer={{ on: pointerOn, onToggle: togglePointer, onPoint: (at, zoom) => void store.pointAtStage(at, zoom) }}
          lookAhead={
            lookAhead && (
              <LookAhead
                state={looked}
                page={lookAhead.page}
                pageCount={looked?.pageCount ?? 0}
                clientSees={seen(stageState, stageWindow)}
                onPage={(page) => setLookAhead({ ...lookAhead, page: Math.max(1, page) })}
                onShow={showLooked}
                onBack={() => setLookAhead(null)}
              />
            )
          }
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
      <Cockpit deckPageCount={pageCount} zoomed={view.zoomed} onLook={canLookAhead ? (at) => setLookAhead({ index: at, page: 1 }) : undefined} />
    </main>
  );
}
