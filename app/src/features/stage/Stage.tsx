import { useEffect, useRef, useState } from "react";
import type { StageState } from "@orvane/shared";
import { useChromeAttributes } from "../../components/sharedWindow.ts";
import { DeckViewer } from "../deck/DeckViewer.tsx";
import { classifyLink, UNFRAMED_PAGE } from "../../lib/deck/links.ts";
import { LinkedVideo } from "../player/LinkedVideo.tsx";
import { StagePlayer } from "../player/StagePlayer.tsx";
import { StageVideo, type VideoRemote } from "../player/StageVideo.tsx";
import { useReadiedNext } from "./useReadiedNext.ts";
import { useStagePointer, type PointerFeed } from "./useStagePointer.ts";

export interface StageProps {
  state: StageState;
  deckPage: number;
  onPageCount?: (count: number) => void;
  onPageChange?: (page: number) => void;
  onPlayerOpen?: (open: boolean) => void;
  onAssetError?: (message: string | null) => void;
  /** A link the Stage would not open, with why, for the cockpit to say. */
  onLinkRefused?: (message: string) => void;
  /**
   * Where the cockpit drives the Stage (a window of its own), a followed link goes there, and the
   * state brings it back as `link`; without it the Stage opens its own player over the deck.
   */
  onLink?: (address: string) => void;
  /** In the shared window the video is driven from the cockpit. */
  video?: VideoRemote;
  /** Where the rep points, from the cockpit's copy of the Stage. */
  pointer?: PointerFeed;
  zoomed: boolean;
  onToggleZoom: () => void;
}

const PICTURE_UNREADABLE = "The picture could not be read from this laptop.";

/**
 * The surface the client sees. It draws the asset and nothing about it: no notes, no address,
 * no page counter. Only the outdated chip, the watermark and the asset's own controls sit on top.
 */
export function Stage(props: StageProps) {
  const { state, deckPage, onPageCount, onPageChange, onPlayerOpen, onAssetError, onLinkRefused, onLink, video, pointer, zoomed, onToggleZoom } = props;
  const { url } = state;
  useReadiedNext(state.next);
  const chrome = useChromeAttributes();
  const area = useRef<HTMLDivElement>(null);

  // A link belongs to the page it was on, so a new address closes it.
  const [link, setLink] = useState<string | null>(null);
  const [linkFor, setLinkFor] = useState(url);
  if (linkFor !== url) {
    setLinkFor(url);
    setLink(null);
  }
  const drawing = !state.blank && Boolean(url);
  const pointed = useStagePointer(pointer, drawing ? url : null, state.kind, area);
  const openLink = drawing ? link : null;
  const playerOpen = openLink !== null;

  const reportPlayer = useRef(onPlayerOpen);
  useEffect(() => {
    reportPlayer.current = onPlayerOpen;
  });
  useEffect(() => {
    if (!playerOpen) return;
    // Told once when it opens and once when it closes, even if the Stage goes away first.
    const report = reportPlayer.current;
    report?.(true);
    return () => report?.(false);
  }, [playerOpen]);

  if (!drawing || !url) return <div className="stage" />;

  // Any page but a player's would run somebody else's site in the shared window; the deck stays.
  const followLink = (address: string) => {
    if (classifyLink(address).kind === "page") onLinkRefused?.(UNFRAMED_PAGE);
    else if (onLink) onLink(address);
    else setLink(address);
  };

  const { zoom, dot } = pointed;
  const zoomStyle = zoom.scale === 1 ? undefined : { transform: `translate(${zoom.x}px, ${zoom.y}px) scale(${zoom.scale})`, transformOrigin: "0 0" };
  return (
    <div className="stage" ref={area}>
      <div className="stage__asset" style={zoomStyle}>
        {state.kind === "video" && <StageVideo url={url} cueInMs={state.cueInMs} onAssetError={onAssetError} remote={video} />}
        {state.kind === "image" && (
          <img
            // A new element per address, so a picture that loaded never vouches for the next one.
            key={url}
            className={zoomed ? "stage__image stage__image--zoomed" : "stage__image"}
            src={url}
            alt={state.title ?? ""}
            draggable={false}
            onClick={onToggleZoom}
            onLoad={() => onAssetError?.(null)}
            onError={() => onAssetError?.(PICTURE_UNREADABLE)}
          />
        )}
        {state.kind === "deck" && state.link !== undefined && <LinkedVideo url={state.link} remote={video} onAssetError={onAssetError} />}
        {state.kind === "deck" && state.link === undefined && (
          <DeckViewer
            url={url}
            page={deckPage}
            onLoaded={onPageCount}
            onPageChange={onPageChange}
            onLink={followLink}
            onError={onAssetError}
          />
        )}
      </div>
      {dot && (
        <div
          className="stage__spotlight"
          aria-hidden="true"
          style={{ background: `radial-gradient(circle at ${dot.x}px ${dot.y}px, transparent 0 140px, rgba(0, 0, 0, 0.55) 150px)` }}
        >
          <span className="stage__pointer" style={{ left: dot.x, top: dot.y }} />
        </div>
      )}
      {state.stale && (
        <span className="stage__chip" aria-hidden={chrome["aria-hidden"]}>
          outdated version on this device
        </span>
      )}
      <span className="stage__watermark" aria-hidden="true">
        Orvane
      </span>
      {openLink !== null && <StagePlayer url={openLink} onClose={() => setLink(null)} />}
    </div>
  );
}
