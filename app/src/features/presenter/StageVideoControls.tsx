import type { StageVideoReport } from "@orvane/shared";
import { formatClock, progressPercent } from "../player/scrub.ts";

export interface StageVideoControlsProps {
  video: StageVideoReport | null;
  onPlay: () => void;
  onPause: () => void;
  onMute: (muted: boolean) => void;
  onSeek: (seconds: number) => void;
}

/** Drives the video on the Stage from the cockpit, so the rep never reaches into the shared window. */
export function StageVideoControls({ video, onPlay, onPause, onMute, onSeek }: StageVideoControlsProps) {
  const playing = video?.playing ?? false;
  const silent = video?.silent ?? false;
  const length = video?.lengthSeconds ?? 0;
  const shown = Math.min(Math.floor(video?.positionSeconds ?? 0), length);
  const percent = progressPercent(video?.positionSeconds ?? 0, length);
  return (
    <div className="cockpit-video" aria-label="Video on the Stage" role="group">
      <div className="cockpit-video__scrub">
        <input
          type="range"
          className="cockpit-video__track"
          min={0}
          max={length}
          step={1}
          value={shown}
          disabled={length <= 0}
          aria-label="Seek through the video on the Stage"
          title={`Position on the Stage — ${formatClock(shown)} of ${formatClock(length)}`}
          style={{
            background: `linear-gradient(to right, var(--accent) 0%, var(--accent) ${percent}%, rgba(255, 255, 255, 0.28) ${percent}%, rgba(255, 255, 255, 0.28) 100%)`,
          }}
          onChange={(event) => onSeek(event.currentTarget.valueAsNumber)}
        />
        <span className="cockpit-video__clock mono">
          {formatClock(shown)} / {formatClock(length)}
        </span>
      </div>
      <div className="cockpit-video__buttons">
        <button
          type="button"
          className="btn btn--secondary btn--tiny"
          aria-label={playing ? "Pause the video on the Stage" : "Play the video on the Stage"}
          onClick={playing ? onPause : onPlay}
        >
          {playing ? "❙❙ Pause" : "▶ Play"}
        </button>
        <button
          type="button"
          className="btn btn--secondary btn--tiny"
          aria-label={silent ? "Turn the sound on" : "Mute"}
          aria-pressed={silent}
          onClick={() => onMute(!silent)}
        >
          {silent ? "Unmute" : "Mute"}
        </button>
      </div>
    </div>
  );
}
