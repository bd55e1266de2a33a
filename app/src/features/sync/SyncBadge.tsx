import { evaluateBinaryGate, type LibraryHealth } from "@orvane/shared";
import { CANNOT_REACH, lastReachedPhrase, selectServerOutage, type ServerOutage } from "../../state/connection.ts";
import { selectHealth } from "../../state/selectors/sync.ts";
import type { AppState, DownloadEntry } from "../../state/state.ts";
import { sameElements, sameFields, useAppSelector, usePresenterStore } from "../../state/store/react.ts";
import { useNow } from "./useNow.ts";

const allDownloads = (state: AppState): DownloadEntry[] => Object.values(state.downloads);

/** The status bar wired to the window's store; the cockpit shows it compact. */
export function SyncBadge({ compact = false }: { compact?: boolean }) {
  const store = usePresenterStore();
  const changed = useAppSelector(
    (state) => state.manifest !== null && state.local.catalogContentHash !== state.manifest.contentHash,
  );
  const outage = useAppSelector(selectServerOutage, sameFields);
  const health = useAppSelector(selectHealth);
  const downloads = useAppSelector(allDownloads, sameElements);
  const running = useAppSelector((state) => state.sync.running);
  const nowMs = useNow(outage !== null);
  return (
    <SyncBadgeView
      health={health}
      catalogueChanged={changed}
      outage={outage}
      nowMs={nowMs}
      downloads={downloads}
      running={running}
      onSync={() => void store.syncNow()}
      compact={compact}
    />
  );
}

export interface SyncBadgeViewProps {
  health: LibraryHealth | null;
  /** The laptop's last applied catalogue differs from the one held now. */
  catalogueChanged: boolean;
  /** Set while the library server does not answer. */
  outage: ServerOutage | null;
  nowMs: number;
  downloads: readonly DownloadEntry[];
  running: boolean;
  onSync: () => void;
  compact?: boolean;
}

/** The soft gate made visible: outdated media is never blocked, but never hidden either. */
export function SyncBadgeView({
  health,
  catalogueChanged,
  outage,
  nowMs,
  downloads,
  running,
  onSync,
  compact = false,
}: SyncBadgeViewProps) {
  if (!health) {
    return <div className="sync-badge sync-badge--info">Fetching the portfolio catalogue…</div>;
  }
  const gate = evaluateBinaryGate(health);
  // A completed transfer leaves the map, so whatever has not failed is still moving.
  const failed = downloads.filter((entry) => entry.phase === "failed").length;
  const moving = downloads.length - failed;
  // "Fully up to date" is only known while the server answers; the copies still present either way.
  const offline = outage !== null && !running;
  const text = offline
    ? `${CANNOT_REACH} · ${lastReachedPhrase(outage, nowMs)}`
    : catalogueChanged && !running
      ? "Catalogue changed — syncing will update it"
      : gate.message;
  const severity = offline && gate.severity !== "critical" ? "warn" : gate.severity;
  return (
    <div className={`sync-badge sync-badge--${severity}`} role="status">
      <span className="sync-badge__text">{text}</span>
      {moving > 0 && <span className="faint">· {moving} downloading</span>}
      {failed > 0 && (
        <span
          className="badge badge--danger"
          title="These will not arrive. Syncing retries them, but the file is missing from storage — check the publish board."
        >
          {failed} failed
        </span>
      )}
      {!compact && (
        <span className="sync-badge__counts dim">
          {health.ready} ready · {health.absent} not downloaded
          {health.outdatedCount > 0 && ` · ${health.outdatedCount} outdated`}
        </span>
      )}
      <button type="button" className="btn btn--secondary btn--tiny" disabled={running} onClick={onSync}>
        {running ? "Syncing…" : "Sync now"}
      </button>
    </div>
  );
}
