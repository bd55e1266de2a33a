import type { StageKind, StagePointer } from "@orvane/shared";
import { useEffect, useRef, useState, type RefObject } from "react";
import { NO_ZOOM, placeIn, POINTER_STILL_MS, zoomOnto, type Point, type Rect, type Zoom } from "../../lib/pointer/geometry.ts";
import { drawnRect } from "./drawn-rect.ts";

export type PointerFeed = (handler: (pointer: StagePointer) => void) => () => void;

/** What the Stage draws of the rep's pointer: the mark, where it is in the area, and the zoom. */
export interface PointerView {
  dot: Point | null;
  zoom: Zoom;
}

const NOTHING: PointerView = { dot: null, zoom: NO_ZOOM };

/**
 * Follows the pointer the cockpit sends for the asset at `url`. The mark goes after
 * `POINTER_STILL_MS` without a move, so a pointer the rep forgot is never left on the client's screen.
 */
export function useStagePointer(feed: PointerFeed | undefined, url: string | null, kind: StageKind | null, area: RefObject<HTMLElement | null>): PointerView {
  const [shown, setShown] = useState<{ url: string | null; view: PointerView }>({ url, view: NOTHING });
  // The asset as drawn unzoomed: a zoomed asset measures larger than it is laid out.
  const base = useRef<Rect | null>(null);
  const zoomed = useRef(false);

  useEffect(() => {
    if (!feed || url === null) return;
    let hide: ReturnType<typeof setTimeout> | undefined;
    zoomed.current = false;
    const stop = feed((pointer) => {
      const element = area.current;
      if (pointer.url !== url || !element) return;
      if (!zoomed.current || base.current === null) base.current = drawnRect(element);
      const drawn = base.current;
      if (drawn === null) return;
      // Only a picture or a deck page is zoomed: a video's frame changes under the region.
      const region = kind === "video" ? null : pointer.zoom;
      const zoom = region ? zoomOnto({ width: element.clientWidth, height: element.clientHeight }, drawn, region) : NO_ZOOM;
      zoomed.current = region !== null;
      const dot = pointer.at ? placeIn(drawn, zoom, pointer.at) : null;
      setShown({ url, view: { dot, zoom } });
      clearTimeout(hide);
      if (dot) hide = setTimeout(() => setShown((last) => ({ ...last, view: { ...last.view, dot: null } })), POINTER_STILL_MS);
    });
    return () => {
      stop();
      clearTimeout(hide);
    };
  }, [feed, url, kind, area]);

  // A pointer belongs to the asset it pointed at.
  return shown.url === url ? shown.view : NOTHING;
}
