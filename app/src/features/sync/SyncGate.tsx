import { formatBytes } from "@orvane/shared";
import { BrandHeader } from "../../components/BrandHeader.tsx";
import { ProgressBar } from "../../components/ProgressBar.tsx";
import { DOWNLOAD_PHASE_LABELS } from "../../state/state.ts";
import type { MirrorProgress } from "../../state/selectors/sync.ts";
import { FailureBox } from "./FailureBox.tsx";
import { ErrorBanner } from "../../components/ErrorBanner.tsx";

const LISTED_TRANSFERS = 4;

export interface SyncGateProps {
  progress: MirrorProgress;
  error: string | null;
  running: boolean;
  onRetry: () => void;
  onContinue: () => void;
}

/**
 * The door in front of the library until the portfolio is on the laptop. Its way through is
 * offered only once a pass has ended, so a laptop opened without a network is never bricked.
 */
export function SyncGate({ progress, error, running, onRetry, onContinue }: SyncGateProps) {
  const percent = Math.round(progress.fraction * 100);
  const stalled = progress.settled && !progress.done;
  const listed = progress.inFlight.slice(0, LISTED_TRANSFERS);
  const unlisted = progress.inFlight.length - listed.length;

  return (
    <main className="door">
      <section className="door__panel panel sync-gate" style={{ maxWidth: 520 }} aria-labelledby="sync-gate-title">
        <BrandHeader caption="Portfolio" />
        <h1 id="sync-gate-title">{stalled ? "Some of the portfolio is missing" : "Getting this laptop ready"}</h1>
        <p className="dim">
          {stalled
            ? "Everything below could be fetched except these. A slow connection is the usual reason."
            : "The portfolio is copied onto this device before the library opens, so nothing has to load in the room."}
        </p>
        <ProgressBar percent={percent} label="Portfolio on this laptop" />
        <p className="sync-gate__count">
          {progress.present} of {progress.total} {progress.total === 1 ? "asset" : "assets"} on this laptop
          {progress.bytesTotal > 0 && (
            <span className="mono faint">
              {" "}
              {formatBytes(progress.bytesFetched)} / {formatBytes(progress.bytesTotal)}
            </span>
          )}
        </p>
        {listed.length > 0 && (
          <ul className="transfer-list">
            {listed.map((entry) => (
              <li key={entry.key}>
                <span className="transfer-list__title">{entry.title}</span>
                <span className="mono faint">
                  {DOWNLOAD_PHASE_LABELS[entry.phase]}
                  {entry.bytesTotal > 0 && ` · ${formatBytes(entry.bytesDone)} / ${formatBytes(entry.bytesTotal)}`}
                </span>
              </li>
            ))}
            {unlisted > 0 && <li className="faint">and {unlisted} more</li>}
          </ul>
        )}
        {!stalled && running && progress.inFlight.length === 0 && (
          <p className="faint">Checking the studio for anything new…</p>
        )}
        <ErrorBanner message={error} />
        {stalled && (
          <>
            {progress.failures.length > 0 && <FailureBox failures={progress.failures} />}
            <div className="sync-gate__actions">
              <button type="button" className="btn btn--primary" onClick={onRetry}>
                Try again
              </button>
              <button
                type="button"
                className="btn btn--secondary"
                title="Open the library with the assets that are already on this device"
                onClick={onContinue}
              >
                Continue with {progress.missing + progress.outdated} missing
              </button>
            </div>
          </>
        )}
      </section>
    </main>
  );
}
