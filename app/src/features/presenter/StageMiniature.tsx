import { useEffect, useRef } from "react";
import type { StageState, StageVideoReport } from "@orvane/shared";
import { DeckViewer } from "../deck/DeckViewer.tsx";
import { classifyLink } from "../../lib/deck/links.ts";

export interface StageMiniatureProps {
  state: StageState;
  /** The Stage's own video as it last reported, which the small copy follows. */
  video: StageVideoReport | null;
  /** What the copy is of, for a reader of the page: the client's view, the next page, a look ahead. */
  label?: string;
  /** A link clicked on the copy's deck page, to play on the Stage. */
  onLink?: (address: string) => void;
}

/** Further apart than this, the small copy jumps to where the Stage is rather than drifting. */
const DRIFT_SECONDS = 1;

/**
 * What the client sees, small, drawn from the same Stage state and the same local file: the
 * picture, the deck on its page, the video where the Stage has it, black while blank.
 */
export function StageMiniature({ state, video, label = "What the client sees", onLink }: StageMiniatureProps) {
  const { url, link } = state;
  const drawing = !state.blank && url;
  if (drawing && state.kind === "deck" && link !== undefined) return <LinkedCopy link={link} video={video} label={label} />;
  return (
    <div className="stage-miniature" aria-label={label} role="img">
      {drawing && state.kind === "image" && <img className="stage-miniature__picture" src={url} alt="" draggable={false} />}
      {drawing && state.kind === "deck" && <DeckViewer url={url} page={state.deckPage} still onLink={onLink} />}
      {drawing && state.kind === "video" && <FollowingVideo key={url} url={url} video={video} />}
    </div>
  );
}

/** A linked file follows the Stage like the Stage's own video; a framed player cannot be copied, so it is named. */
function LinkedCopy({ link, video, label }: { link: string; video: StageVideoReport | null; label: string }) {
  const target = classifyLink(link);
  return (
    <div className="stage-miniature" aria-label={label} role="img">
      {target.kind === "file" ? (
        <FollowingVideo key={target.src} url={target.src} video={video} />
      ) : (
        <p className="stage-miniature__named">The {target.label} video plays on the Stage.</p>
      )}
    </div>
  );
}

/** Silent, so the meeting never hears the video twice; it follows the Stage's clock and its pauses. */
function FollowingVideo({ url, video }: { url: string; video: StageVideoReport | null }) {
  const ref = useRef<HTMLVideoElement>(null);
  useEffect(() => {
    const element = ref.current;
    if (!element || !video) return;
    if (Math.abs(element.currentTime - video.positionSeconds) > DRIFT_SECONDS) {
      try {
        element.currentTime = video.positionSeconds;
      } catch {
        // Not seekable yet; the next report tries again.
      }
    }
    // A refused start leaves the small copy still; the Stage's own report says why.
    if (video.playing && element.paused) Promise.resolve().then(() => element.play()).catch(() => undefined);
    if (!video.playing && !element.paused) element.pause();
  }, [video]);
  return <video ref={ref} className="stage-miniature__picture" src={url} muted playsInline preload="auto" />;
}
