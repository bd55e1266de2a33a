import { formatBytes, type LibraryHealth } from "@orvane/shared";
import { useState } from "react";
import { Icon } from "../../components/Icon.tsx";
import { ProgressBar } from "../../components/ProgressBar.tsx";
import { CANNOT_REACH, lastReachedPhrase, selectServerOutage, type ServerOutage } from "../../state/connection.ts";
import { DOWNLOAD_PHASE_LABELS } from "../../state/state.ts";
import { selectHealth, selectMirrorProgress, type MirrorProgress } from "../../state/selectors/sync.ts";
import type { AppState } from "../../state/state.ts";
import { PROGRESS_INTERVAL_MS } from "../../state/store/progress-frames.ts";
import { usePresenterStore, useThrottledSelector } from "../../state/store/react.ts";
import { FailureBox } from "./FailureBox.tsx";
import { entryPercent, NAMED_ROWS, pillLabel, plural } from "./mirror.ts";
import { useNow } from "./useNow.ts";

/** What the chip shows, all of it read from one state. */
function pillFacts(state: AppState) {
  return {
    progress: selectMirrorProgress(state),
    health: selectHealth(state),
    running: state.sync.running,
    outage: selectServerOutage(state),
  };
}

/**
 * The mirror chip of the app bar, wired to the window's store. Like the gate it follows a mirror
 * at most twice a second: above a library being fetched, every redraw is time the transfers lose.
 */
export function SyncPill() {
  const store = usePresenterStore();
  const { progress, health, running, outage } = useThrottledSelector(pillFacts, PROGRESS_INTERVAL_MS);
  const nowMs = useNow(outage !== null);
  return (
    <SyncPillView
      progress={progress}
      health={health}
      running={running}
      outage={outage}
      nowMs={nowMs}
      onSync={() => void store.syncNow()}
    />
  );
}

export interface SyncPillViewProps {
  progress: MirrorProgress;
  health: LibraryHealth | null;
  running: boolean;
  /** Set while the library server does not answer. */
  outage: ServerOutage | null;
  nowMs: number;
  onSync: () => void;
}

/**
 * The mirror in one sentence, with the detail in a real panel rather than a tooltip: the
 * button is disabled exactly while the detail matters, and a disabled button shows no tooltip.
 */
export function SyncPillView({ progress, health, running, outage, nowMs, onSync }: SyncPillViewProps) {
  const [open, setOpen] = useState(false);
  if (!health) {
    return (
      <span className="chip sync-pill" title="Reading the catalogue">
        <Icon name="sync" size={16} />
        Loading
      </span>
    );
  }
  const missing = health.absent + health.outdatedCount;
  const failed = progress.failures.length;
  const offline = outage !== null && !running;
  const label = offline ? CANNOT_REACH : pillLabel({ running, inFlight: progress.inFlight, failed, missing });
  return (
    <div
      className="sync-pill__wrap"
      tabIndex={running ? 0 : undefined}
      role={running ? "group" : undefined}
      aria-label={running ? `Mirror progress: ${label}` : undefined}
      onPointerEnter={() => setOpen(true)}
      onPointerLeave={() => setOpen(false)}
      onFocus={() => setOpen(true)}
      onBlur={() => setOpen(false)}
    >
      <button
        type="button"
        className={`chip sync-pill${offline ? " sync-pill--offline" : ""}`}
        disabled={running}
        onClick={onSync}
      >
        <Icon name={offline ? "alert" : "sync"} size={16} className={running ? "spin" : undefined} />
        <span className="sync-pill__label">{label}</span>
        {offline && <span className="sync-pill__since">{lastReachedPhrase(outage, nowMs)}</span>}
      </button>
      {open && (
        <MirrorPanel progress={progress} running={running} missing={missing} offline={offline ? outage : null} nowMs={nowMs} />
      )}
    </div>
  );
}

interface MirrorPanelProps {
  progress: MirrorProgress;
  running: boolean;
  missing: number;
  offline: ServerOutage | null;
  nowMs: number;
}

function MirrorPanel({ progress, running, missing, offline, nowMs }: MirrorPanelProps) {
  const failed = progress.failures.length;
  const named = progress.inFlight.slice(0, NAMED_ROWS);
  const unnamed = progress.inFlight.length - named.length;
  const head = running
    ? "Mirroring the portfolio"
    : failed > 0
      ? "Some assets did not arrive"
      : "The portfolio on this laptop";
  return (
    <div className="mirror-panel panel" role="region" aria-label={head}>
      <div className="mirror-panel__head">
        <h3>{head}</h3>
        {progress.bytesTotal > 0 && (
          <span className="mono faint">
            {formatBytes(progress.bytesFetched)} / {formatBytes(progress.bytesTotal)}
          </span>
        )}
      </div>
      <ProgressBar percent={Math.round(progress.fraction * 100)} label="Portfolio on this laptop" />
      <p className="dim">
        {progress.present} of {progress.total} {progress.total === 1 ? "published asset" : "published assets"} on this
        laptop
        {missing > 0 && ` · ${plural(missing, "item")} still to fetch`}
      </p>
      {named.length > 0 && (
        <ul className="mirror-panel__rows">
          {named.map((entry) => {
            const percent = entryPercent(entry);
            const phase = DOWNLOAD_PHASE_LABELS[entry.phase];
            return (
              <li key={entry.key}>
                <div className="mirror-panel__row-head">
                  <span className="mirror-panel__title" title={entry.title}>
                    {entry.title}
                  </span>
                  <span className="mono">{percent === null ? phase : `${percent}%`}</span>
                </div>
                <ProgressBar percent={percent ?? 0} label={`${entry.title}: ${phase}`} thin />
                <span className="mono faint">
                  {phase}
                  {entry.bytesTotal > 0 && ` · ${formatBytes(entry.bytesDone)} of ${formatBytes(entry.bytesTotal)}`}
                </span>
              </li>
            );
          })}
          {unnamed > 0 && <li className="faint">and {unnamed} more</li>}
        </ul>
      )}
      {named.length === 0 && running && <p className="faint">Asking the studio what has changed…</p>}
      {failed > 0 && (
        <FailureBox
          failures={progress.failures}
          note="Syncing retries these. If they keep failing the file is missing from storage, which the studio can see."
        />
      )}
      {offline ? (
        <p className="mirror-panel__offline" role="status">
          {CANNOT_REACH}, {lastReachedPhrase(offline, nowMs)}. Everything on this laptop still presents. The server
          is asked again by itself; click to ask now.
        </p>
      ) : (
        !running &&
        named.length === 0 &&
        failed === 0 && <p className="faint">Nothing is arriving. Click to check for a newer catalogue.</p>
      )}
    </div>
  );
}
