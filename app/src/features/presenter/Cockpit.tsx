import { isAdjustable } from "@orvane/shared";
import { useEffect, useRef, useState } from "react";
import { selectKeymap } from "../../state/selectors/keymap.ts";
import { selectBudget } from "../../state/selectors/plan.ts";
import { selectCurrentItem } from "../../state/selectors/presenting.ts";
import { selectStaleItemIds } from "../../state/selectors/sync.ts";
import type { ManifestItem } from "@orvane/shared";
import type { AppState } from "../../state/state.ts";
import { sameElements, sameFields, useAppSelector, usePresenterStore } from "../../state/store/react.ts";
import { SyncBadge } from "../sync/SyncBadge.tsx";
import { classifyLink } from "../../lib/deck/links.ts";
import { CockpitFoot } from "./CockpitFoot.tsx";
import { CurrentItem } from "./CurrentItem.tsx";
import { KeysPanel, type DesktopTriggers } from "./KeysPanel.tsx";
import { KeyReachNote } from "./KeyReachNote.tsx";
import { RunList } from "./RunList.tsx";
import { StageAnnouncer } from "./StageAnnouncer.tsx";
import { StageVideoControls } from "./StageVideoControls.tsx";
import { useStageReport } from "./useStageReport.ts";
import { TimeBar } from "./TimeBar.tsx";

const NO_ITEMS: readonly ManifestItem[] = [];

// Only while the desktop lends at least one key: after it took them back there is nothing to change.
function selectDesktopTriggers(state: AppState): DesktopTriggers | null {
  const reach = state.stageLink.keyReach;
  if (reach === null || reach.triggerSettings === null || !reach.keys.some((key) => key.systemWide)) return null;
  return { keys: reach.keys, settings: reach.triggerSettings };
}

export interface CockpitProps {
  deckPageCount: number;
  zoomed: boolean;
  /** Opens an entry of the run of show for the rep alone. */
  onLook?: (index: number) => void;
}

/**
 * The rep's private column. Every control only asks the store; the store builds what the Stage
 * shows and broadcasts it.
 */
export function Cockpit({ deckPageCount, zoomed, onLook }: CockpitProps) {
  const store = usePresenterStore();
  const queue = useAppSelector((state) => state.presenting.queue);
  const index = useAppSelector((state) => state.presenting.index);
  const blank = useAppSelector((state) => state.presenting.blank);
  const deckPage = useAppSelector((state) => state.presenting.deckPage);
  const current = useAppSelector(selectCurrentItem);
  const outdatedIds = useAppSelector(selectStaleItemIds, sameElements);
  const budget = useAppSelector(selectBudget, sameFields);
  const stageUrl = useAppSelector((state) => state.stageUrl);
  const items = useAppSelector((state) => state.manifest?.items ?? NO_ITEMS);
  const suggestion = useAppSelector((state) => state.suggestion);
  const hasDownloads = useAppSelector((state) => Object.keys(state.downloads).length > 0);
  const report = useStageReport();
  const column = useRef<HTMLElement>(null);
  // The button that started the presentation went with the library: the keyboard starts here.
  useEffect(() => {
    if (document.activeElement === document.body) column.current?.focus({ preventScroll: true });
  }, []);
  const link = useAppSelector((state) => (state.presenting.active ? state.presenting.link : null));
  // The video plays in the other window; in a single window the Stage carries its own controls.
  // A linked file is driven the same way; a framed player answers only its own controls.
  const multiWindow = store.platform.capabilities.multiWindow;
  const drivesVideo = multiWindow && !blank && (current?.kind === "video" || (link !== null && classifyLink(link).kind === "file"));
  const keymap = useAppSelector(selectKeymap);
  const keyLabel = (accelerator: string) => store.platform.keyLabel(accelerator);
  const [keysOpen, setKeysOpen] = useState(false);
  const desktopTriggers = useAppSelector(selectDesktopTriggers, sameFields);
  useEffect(() => {
    if (!keysOpen) return;
    store.setKeysPanelOpen(true);
    return () => store.setKeysPanelOpen(false);
  }, [store, keysOpen]);
  return (
    <aside ref={column} className="cockpit" aria-label="Cockpit" tabIndex={-1}>
      <StageAnnouncer deckPageCount={deckPageCount} />
      <div className="cockpit__head">
        <SyncBadge compact />
        {/* A single asset gets no countdown. */}
        {queue.length > 1 && <TimeBar budget={budget} />}
        <CurrentItem
          item={current}
          outdated={current !== null && outdatedIds.includes(current.itemId)}
          deckPage={deckPage}
          deckPageCount={deckPageCount}
          onDeckPage={(page) => void store.setDeckPage(page)}
        />
        {link !== null && multiWindow && (
          <div className="cockpit-link" role="status">
            <span>
              A {classifyLink(link).label} video linked from page {deckPage} is playing on the Stage.
            </span>
            <button type="button" className="btn btn--secondary btn--tiny" onClick={() => void store.closeDeckLink()}>
              Back to the deck
            </button>
          </div>
        )}
        {drivesVideo && (
          <StageVideoControls
            video={report?.url === stageUrl ? (report?.video ?? null) : null}
            onPlay={() => void store.playStageVideo()}
            onPause={() => void store.pauseStageVideo()}
            onMute={(muted) => void store.setStageVideoMuted(muted)}
            onSeek={(seconds) => void store.seekStageVideo(seconds)}
          />
        )}
      </div>
      <div className="cockpit__list">
        <RunList
          queue={queue}
          index={index}
          items={items}
          suggestion={suggestion}
          outdatedIds={outdatedIds}
          onGoto={(at) => void store.goto(at)}
          onLook={onLook}
        />
      </div>
      <CockpitFoot
        index={index}
        queueLength={queue.length}
        blank={blank}
        hasDownloads={hasDownloads}
        zoomed={zoomed}
        keymap={keymap}
        keyLabel={keyLabel}
        onOpenKeys={() => setKeysOpen(true)}
        onPrevious={() => void store.previous()}
        onNext={() => void store.next()}
        onBlank={(next) => void store.setBlank(next)}
        onFetchMissing={() => void store.syncNow()}
        onStop={() => void store.stopPresenting()}
      />
      {keysOpen && (
        <KeysPanel
          bindings={keymap.filter(isAdjustable)}
          keyLabel={keyLabel}
          onAdd={store.addKey}
          onRemove={(action, accelerator) => void store.removeKey(action, accelerator)}
          onRestore={() => void store.restoreKeys()}
          onClose={() => setKeysOpen(false)}
          desktop={desktopTriggers}
          onChangeDesktopTriggers={() => void store.changeDesktopTriggers()}
        />
      )}
      <KeyReachNote keyLabel={keyLabel} />
    </aside>
  );
}
