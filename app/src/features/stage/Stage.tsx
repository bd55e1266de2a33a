import type { StageState } from "../../platform/types.ts";
import { StageVideo } from "../player/StageVideo.tsx";

export interface StageProps {
  state: StageState;
  deckPage: number;
  onPageCount?: (count: number) => void;
  onPageChange?: (page: number) => void;
  onPlayerOpen?: (open: boolean) => void;
  onAssetError?: (message: string | null) => void;
  zoomed: boolean;
  onToggleZoom: () => void;
}

const PICTURE_UNREADABLE = "The picture could not be read from this laptop.";

/**
 * The surface the client sees. It draws the asset and nothing about it: no notes, no address,
 * no page counter. Only the outdated chip and the watermark sit on top.
 */
export function Stage({ state, onAssetError, zoomed, onToggleZoom }: StageProps) {
  const { url } = state;
  if (state.blank || !url) return <div className="stage" />;

  return (
    <div className="stage">
      <div className="stage__asset">
        {state.kind === "video" && <StageVideo url={url} cueInMs={state.cueInMs} onAssetError={onAssetError} />}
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
      </div>
      {state.stale && <span className="stage__chip">outdated version on this device</span>}
      <span className="stage__watermark" aria-hidden="true">
        Orvane
      </span>
    </div>
  );
}
