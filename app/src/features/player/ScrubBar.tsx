import { useChromeAttributes } from "../../components/sharedWindow.ts";
import { formatClock, progressPercent } from "./scrub.ts";

export interface ScrubBarProps {
  /** The block's class; the track and clock take `__scrub`, `__track` and `__clock` under it. */
  block: string;
  positionSeconds: number;
  lengthSeconds: number;
  label: string;
  /** Names what is being scrubbed, before the position: "Position on the Stage". */
  titlePrefix: string;
  onSeek: (seconds: number) => void;
}

/** A track in whole seconds with its clock; the two show the same second, never one apart. */
export function ScrubBar({ block, positionSeconds, lengthSeconds, label, titlePrefix, onSeek }: ScrubBarProps) {
  const shown = Math.min(Math.floor(positionSeconds), lengthSeconds);
  const percent = progressPercent(positionSeconds, lengthSeconds);
  const clock = `${formatClock(shown)} / ${formatClock(lengthSeconds)}`;
  const chrome = useChromeAttributes();
  return (
    <div className={`${block}__scrub`}>
      <input
        type="range"
        className={`${block}__track`}
        min={0}
        max={lengthSeconds}
        step={1}
        value={shown}
        disabled={lengthSeconds <= 0}
        aria-label={label}
        tabIndex={chrome.tabIndex}
        title={`${titlePrefix} — ${formatClock(shown)} of ${formatClock(lengthSeconds)}`}
        style={{
          background: `linear-gradient(to right, var(--accent) 0%, var(--accent) ${percent}%, rgba(255, 255, 255, 0.28) ${percent}%, rgba(255, 255, 255, 0.28) 100%)`,
        }}
        onChange={(event) => onSeek(event.currentTarget.valueAsNumber)}
      />
      <span className={`${block}__clock mono`}>{clock}</span>
    </div>
  );
}
