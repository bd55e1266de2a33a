import type { KeyAction, KeyBinding } from "@orvane/shared";

export interface CockpitFootProps {
  index: number;
  queueLength: number;
  blank: boolean;
  /** Any download record, failed or still arriving. */
  hasDownloads: boolean;
  zoomed: boolean;
  /** The rep's keymap, which the hints follow. */
  keymap: readonly KeyBinding[];
  /** What a key cap says for an accelerator on this machine. */
  keyLabel: (accelerator: string) => string;
  onOpenKeys: () => void;
  onPrevious: () => void;
  onNext: () => void;
  onBlank: (blank: boolean) => void;
  onFetchMissing: () => void;
  onStop: () => void;
}

// The keys a rep drives a meeting with; the rest are in the keys panel.
const HINTED: readonly KeyAction[] = ["stepForward", "stepBack", "toggleBlank", "nextItem", "previousItem"];

/** The controls and the only keys worth remembering. No permanent sync button and no rating here. */
export function CockpitFoot(props: CockpitFootProps) {
  const { index, queueLength, blank, hasDownloads, zoomed, keymap, keyLabel } = props;
  // An action the rep turned off has no key to show.
  const hints = HINTED.flatMap((action) => keymap.filter((binding) => binding.action === action && binding.keys.length > 0));
  return (
    <footer className="cockpit-foot">
      <div className="cockpit-foot__controls">
        <button type="button" className="btn btn--secondary" disabled={index === 0} onClick={props.onPrevious}>
          ← Prev
        </button>
        <button type="button" className="btn btn--secondary" disabled={index >= queueLength - 1} onClick={props.onNext}>
          Next →
        </button>
        {/* Styled to be found without looking: the one control a rep reaches for in a hurry. */}
        <button
          type="button"
          className={blank ? "btn blank-control blank-control--resume" : "btn blank-control"}
          onClick={() => props.onBlank(!blank)}
        >
          {blank ? "Resume screen" : "Blank screen"}
        </button>
        {hasDownloads && (
          <button
            type="button"
            className="btn btn--ghost"
            title="Try again for anything that failed or has not arrived"
            onClick={props.onFetchMissing}
          >
            Fetch missing
          </button>
        )}
        <span className="cockpit-foot__gap" />
        <button type="button" className="btn btn--ghost" onClick={props.onStop}>
          Stop
        </button>
      </div>
      <div className="cockpit-foot__keys faint">
        {hints.map((binding) => (
          <span key={binding.action} className="cockpit-foot__key" title={binding.description}>
            <kbd className="keycap">{keyLabel(binding.keys[0]!)}</kbd> {binding.hint}
          </span>
        ))}
        <button type="button" className="btn btn--ghost cockpit-foot__keys-button" onClick={props.onOpenKeys}>
          Keys
        </button>
        {zoomed && <span className="presenter-badge presenter-badge--accent">zoomed</span>}
      </div>
    </footer>
  );
}
