import { selectBudget, selectCurrentItem, selectStaleItemIds } from "../../state/selectors.ts";
import { useAppState, usePresenterStore } from "../../state/store/react.ts";
import { SyncBadge } from "../sync/SyncBadge.tsx";
import { CockpitFoot } from "./CockpitFoot.tsx";
import { CurrentItem } from "./CurrentItem.tsx";
import { KeyReachNote } from "./KeyReachNote.tsx";
import { RunList } from "./RunList.tsx";
import { StageVideoControls } from "./StageVideoControls.tsx";
import { useStageReport } from "./useStageReport.ts";
import { TimeBar } from "./TimeBar.tsx";

export interface CockpitProps {
  deckPageCount: number;
  zoomed: boolean;
}

/**
 * The rep's private column. Every control only asks the store; the store builds what the Stage
 * shows and broadcasts it.
 */
export function Cockpit({ deckPageCount, zoomed }: CockpitProps) {
  const store = usePresenterStore();
  const state = useAppState();
  const { queue, index, blank, deckPage } = state.presenting;
  const current = selectCurrentItem(state);
  const outdatedIds = selectStaleItemIds(state);
  const report = useStageReport();
  // The video plays in the other window; in a single window the Stage carries its own controls.
  const drivesVideo = store.platform.capabilities.multiWindow && current?.kind === "video" && !blank;
  return (
    <aside className="cockpit" aria-label="Cockpit">
      <div className="cockpit__head">
        <SyncBadge compact />
        {/* A single asset gets no countdown. */}
        {queue.length > 1 && <TimeBar budget={selectBudget(state)} />}
        <CurrentItem
          item={current}
          outdated={current !== null && outdatedIds.includes(current.itemId)}
          deckPage={deckPage}
          deckPageCount={deckPageCount}
          onDeckPage={(page) => void store.setDeckPage(page)}
        />
        {drivesVideo && (
          <StageVideoControls
            video={report?.url === state.stageUrl ? (report?.video ?? null) : null}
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
          items={state.manifest?.items ?? []}
          suggestion={state.suggestion}
          outdatedIds={outdatedIds}
          onGoto={(at) => void store.goto(at)}
        />
      </div>
      <CockpitFoot
        index={index}
        queueLength={queue.length}
        blank={blank}
        hasDownloads={Object.keys(state.downloads).length > 0}
        zoomed={zoomed}
        shortcutLabel={(action) => store.platform.shortcutLabel(action)}
        onPrevious={() => void store.previous()}
        onNext={() => void store.next()}
        onBlank={(next) => void store.setBlank(next)}
        onFetchMissing={() => void store.syncNow()}
        onStop={() => void store.stopPresenting()}
      />
      <KeyReachNote />
    </aside>
  );
}
