import type { StageVideoReport } from "@orvane/shared";
import { ScrubBar } from "../player/ScrubBar.tsx";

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
  return (
    <div className="cockpit-video" aria-label="Video on the Stage" role="group">
      <ScrubBar
        block="cockpit-video"
        positionSeconds={video?.positionSeconds ?? 0}
        lengthSeconds={length}
        label="Seek through the video on the Stage"
        titlePrefix="Position on the Stage"
        onSeek={onSeek}
      />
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
