import { evaluateBinaryGate, type LibraryHealth } from "@orvane/shared";
import { selectHealth } from "../../state/selectors.ts";
import type { DownloadEntry } from "../../state/state.ts";
import { useAppState, usePresenterStore } from "../../state/store/react.ts";

/** The status bar wired to the window's store; the cockpit shows it compact. */
export function SyncBadge({ compact = false }: { compact?: boolean }) {
  const store = usePresenterStore();
  const state = useAppState();
  const changed = state.manifest !== null && state.local.catalogContentHash !== state.manifest.contentHash;
  return (
    <SyncBadgeView
      health={selectHealth(state)}
      catalogueChanged={changed}
      downloads={Object.values(state.downloads)}
      running={state.sync.running}
      onSync={() => void store.syncNow()}
      compact={compact}
    />
  );
}

export interface SyncBadgeViewProps {
  health: LibraryHealth | null;
  /** The laptop's last applied catalogue differs from the one held now. */
  catalogueChanged: boolean;
  downloads: readonly DownloadEntry[];
  running: boolean;
  onSync: () => void;
  compact?: boolean;
}

/** The soft gate made visible: outdated media is never blocked, but never hidden either. */
export function SyncBadgeView({ health, catalogueChanged, downloads, running, onSync, compact = false }: SyncBadgeViewProps) {
  if (!health) {
    return <div className="sync-badge sync-badge--info">Fetching the portfolio catalogue…</div>;
  }
  const gate = evaluateBinaryGate(health);
  // A completed transfer leaves the map, so whatever has not failed is still moving.
  const failed = downloads.filter((entry) => entry.phase === "failed").length;
  const moving = downloads.length - failed;
  const text = catalogueChanged && !running ? "Catalogue changed — syncing will update it" : gate.message;
  return (
    <div className={`sync-badge sync-badge--${gate.severity}`} role="status">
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
