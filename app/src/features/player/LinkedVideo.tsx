import { useMemo } from "react";
import { classifyLink } from "../../lib/deck/links.ts";
import { remoteFileRefusal } from "./media.ts";
import { FramedPlayer } from "./FramedPlayer.tsx";
import { StageVideo, type VideoRemote } from "./StageVideo.tsx";

export interface LinkedVideoProps {
  url: string;
  /** The cockpit's controls, for a linked file; an embedded player brings its own. */
  remote?: VideoRemote;
  onAssetError?: (message: string | null) => void;
}

/**
 * A deck link the cockpit started, on the Stage alone: the video and nothing of ours around it,
 * no label, no way back, no bar. The rep drives it and returns to the deck from the cockpit.
 */
export function LinkedVideo({ url, remote, onAssetError }: LinkedVideoProps) {
  const target = useMemo(() => classifyLink(url), [url]);
  if (target.kind === "embed") {
    return (
      <div className="linked-video">
        <FramedPlayer className="linked-video__embed" src={target.src} label={target.label} />
      </div>
    );
  }
  if (target.kind !== "file") return null;
  // The cockpit says why a file did not play; the client sees black, never a sentence meant for the rep.
  const failed = (message: string | null) => onAssetError?.(message === null ? null : remoteFileRefusal("unknown", target.label));
  return <StageVideo url={target.src} cueInMs={null} remote={remote} onAssetError={failed} />;
}
