import { useCallback, useEffect, useRef, useState, type SyntheticEvent } from "react";
import type { StageVideoCommand, StageVideoReport } from "@orvane/shared";
import { useChromeAttributes } from "../../components/sharedWindow.ts";
import { isSilent, refusalName, refusalSentence } from "./media.ts";
import { ScrubBar } from "./ScrubBar.tsx";

/** Where a video driven from another window takes its commands and sends what it does. */
export interface VideoRemote {
  commands: (handler: (command: StageVideoCommand) => void) => () => void;
  onReport: (report: StageVideoReport | null) => void;
}

export interface StageVideoProps {
  url: string;
  cueInMs: number | null;
  onAssetError?: (message: string | null) => void;
  /** Given in the shared window: the cockpit drives the video and reads its refusals there. */
  remote?: VideoRemote;
}

const UNREADABLE = "The video could not be read from this laptop.";

/**
 * The Stage's own video. Each new address or cue point gets a fresh element and a fresh playback
 * mirror, so nothing of the previous video (a refusal, a position, a pending start) carries over.
 */
export function StageVideo(props: StageVideoProps) {
  return <OwnVideo key={`${props.url}\n${props.cueInMs ?? ""}`} {...props} />;
}

interface PlaybackMirror {
  /** Error name of the refused start. */
  refusal: string | null;
  playing: boolean;
  silent: boolean;
  /** Seconds. */
  position: number;
  /** Seconds; 0 until the metadata is read. */
  length: number;
}

const INITIAL_MIRROR: PlaybackMirror = { refusal: null, playing: false, silent: false, position: 0, length: 0 };

function finiteLength(video: HTMLVideoElement): number {
  return Number.isFinite(video.duration) ? video.duration : 0;
}

function OwnVideo({ url, cueInMs, onAssetError, remote }: StageVideoProps) {
  const videoRef = useRef<HTMLVideoElement>(null);
  const [mirror, setMirror] = useState<PlaybackMirror>(INITIAL_MIRROR);
  const update = useCallback((change: Partial<PlaybackMirror>) => setMirror((current) => ({ ...current, ...change })), []);

  const startPlayback = useCallback(
    (video: HTMLVideoElement) => {
      // Called synchronously, so a click that leads here still counts as the gesture the web view
      // wants; a synchronous throw is a refusal like any other.
      let attempt: Promise<void>;
      try {
        attempt = Promise.resolve(video.play());
      } catch (cause) {
        attempt = Promise.reject(cause);
      }
      attempt.then(
        () => update({ refusal: null }),
        (cause: unknown) => update({ refusal: refusalName(cause) }),
      );
    },
    [update],
  );

  useEffect(() => {
    const video = videoRef.current;
    if (!video) return;
    setMirror({ ...INITIAL_MIRROR, playing: !video.paused, silent: isSilent(video), length: finiteLength(video) });
    const start = () => {
      if (cueInMs !== null && cueInMs > 0) {
        try {
          video.currentTime = cueInMs / 1000;
        } catch {
          // Starting from the top beats not starting at all.
        }
      }
      startPlayback(video);
    };
    // A seek issued before the metadata is read is silently dropped by the element.
    if (video.readyState >= HTMLMediaElement.HAVE_METADATA) {
      start();
      return;
    }
    video.addEventListener("loadedmetadata", start, { once: true });
    return () => video.removeEventListener("loadedmetadata", start);
  }, [cueInMs, startPlayback]);

  const togglePlay = () => {
    const video = videoRef.current;
    if (!video) return;
    // The click that lands here is the gesture a refused start was waiting for.
    if (video.paused) startPlayback(video);
    else video.pause();
  };

  const toggleSound = () => {
    const video = videoRef.current;
    if (!video) return;
    if (!isSilent(video)) {
      video.muted = true;
      return;
    }
    // Unmuting at volume 0 would leave the room as quiet as before, so give it a volume too.
    video.muted = false;
    if (video.volume === 0) video.volume = 1;
  };

  const seekTo = (seconds: number) => {
    const video = videoRef.current;
    if (!video || !Number.isFinite(seconds)) return;
    try {
      video.currentTime = Math.max(0, seconds);
    } catch {
      // Not seekable yet; the bar follows the element, so it simply stays where it was.
    }
  };

  useEffect(() => {
    if (!remote) return;
    return remote.commands((command) => {
      const video = videoRef.current;
      if (!video) return;
      if (command.action === "play") startPlayback(video);
      else if (command.action === "pause") video.pause();
      else if (command.action === "mute") video.muted = true;
      else if (command.action === "unmute") {
        video.muted = false;
        if (video.volume === 0) video.volume = 1;
      } else if (command.action === "seek" && Number.isFinite(command.seconds)) {
        try {
          video.currentTime = Math.max(0, command.seconds);
        } catch {
          // Not seekable yet; the cockpit's bar follows the element, so it stays where it was.
        }
      }
    });
  }, [remote, startPlayback]);

  const onReport = remote?.onReport;
  useEffect(() => {
    onReport?.({
      playing: mirror.playing,
      silent: mirror.silent,
      positionSeconds: mirror.position,
      lengthSeconds: mirror.length,
      refusal: mirror.refusal,
    });
  }, [onReport, mirror]);

  const follow = {
    onPlay: () => update({ playing: true }),
    onPause: () => update({ playing: false }),
    onVolumeChange: (event: SyntheticEvent<HTMLVideoElement>) => update({ silent: isSilent(event.currentTarget) }),
    onTimeUpdate: (event: SyntheticEvent<HTMLVideoElement>) => update({ position: event.currentTarget.currentTime }),
    onSeeked: (event: SyntheticEvent<HTMLVideoElement>) => update({ position: event.currentTarget.currentTime }),
    onDurationChange: (event: SyntheticEvent<HTMLVideoElement>) => update({ length: finiteLength(event.currentTarget) }),
    onLoadedMetadata: (event: SyntheticEvent<HTMLVideoElement>) => update({ length: finiteLength(event.currentTarget) }),
    onLoadedData: () => onAssetError?.(null),
    onError: () => onAssetError?.(UNREADABLE),
  };

  return (
    <div className="stage-video" onClick={togglePlay}>
      <video ref={videoRef} className="stage-video__element" src={url} preload="auto" playsInline {...follow} />
      <OwnVideoControls mirror={mirror} onTogglePlay={togglePlay} onToggleSound={toggleSound} onSeek={seekTo} />
      {/* In the shared window the cockpit says it; the client never reads it. */}
      {mirror.refusal && !remote && (
        <p className="stage-video__refusal" role="status">
          {refusalSentence(mirror.refusal)}
        </p>
      )}
    </div>
  );
}

interface OwnVideoControlsProps {
  mirror: PlaybackMirror;
  onTogglePlay: () => void;
  onToggleSound: () => void;
  onSeek: (seconds: number) => void;
}

function OwnVideoControls({ mirror, onTogglePlay, onToggleSound, onSeek }: OwnVideoControlsProps) {
  const { playing, silent, position, length } = mirror;
  // Pressing a control must not also reach the area beneath, which would undo the press.
  const keepToControls = (event: SyntheticEvent) => event.stopPropagation();
  const chrome = useChromeAttributes();

  return (
    <div className="stage-video__controls" onClick={keepToControls} onPointerDown={keepToControls} aria-hidden={chrome["aria-hidden"]}>
      {length > 0 && (
        <ScrubBar
          block="stage-video"
          positionSeconds={position}
          lengthSeconds={length}
          label="Seek through this video"
          titlePrefix="Scrub through this video"
          onSeek={onSeek}
        />
      )}
      <div className="stage-video__buttons">
        <button type="button" className="stage-video__pill" title={playing ? "Pause" : "Play"} aria-label={playing ? "Pause" : "Play"} tabIndex={chrome.tabIndex} onClick={onTogglePlay}>
          {playing ? "❙❙ Pause" : "▶ Play"}
        </button>
        <button
          type="button"
          className="stage-video__pill"
          title={silent ? "Turn the sound on" : "Mute"}
          aria-label={silent ? "Turn the sound on" : "Mute"}
          aria-pressed={silent}
          tabIndex={chrome.tabIndex}
          onClick={onToggleSound}
        >
          {silent ? "Unmute" : "Mute"}
        </button>
      </div>
    </div>
  );
}
