import type { StageKind, StageRegion } from "@orvane/shared";
import { useEffect, useRef, useState, type PointerEvent, type ReactNode } from "react";
import { dragRegion, fractionIn, type Point, type Rect } from "../../lib/pointer/geometry.ts";
import { drawnRect } from "../stage/drawn-rect.ts";

export interface PointerPadProps {
  kind: StageKind | null;
  url: string | null;
  /** Where the rep points, in fractions of the asset as drawn, and the region to draw large. */
  onPoint: (at: Point | null, zoom: StageRegion | null) => void;
  children: ReactNode;
}

const zoomable = (kind: StageKind | null): boolean => kind === "image" || kind === "deck";

/** A region of the asset as drawn, in the pad's own pixels, to outline it for the rep. */
function outlineOf(drawn: Rect, region: StageRegion): Rect {
  return {
    left: drawn.left + region.left * drawn.width,
    top: drawn.top + region.top * drawn.height,
    width: region.width * drawn.width,
    height: region.height * drawn.height,
  };
}

/**
 * The cockpit's copy of the Stage as a pointing surface: a move points, a drag over a picture or a
 * deck page zooms the Stage onto that region, and a click draws it whole again. Moves go out at
 * most once a frame. When the pad goes (the rep turned the pointer off) the Stage drops it at once.
 */
export function PointerPad({ kind, url, onPoint, children }: PointerPadProps) {
  const pad = useRef<HTMLDivElement>(null);
  const [zoom, setZoom] = useState<{ url: string | null; region: StageRegion; outline: Rect } | null>(null);
  const [drag, setDrag] = useState<{ from: Point; to: Point; outline: Rect | null } | null>(null);
  const shownZoom = zoom && zoom.url === url ? zoom : null;
  const region = shownZoom?.region ?? null;
  const pending = useRef<{ at: Point | null; zoom: StageRegion | null } | null>(null);
  const frame = useRef(0);
  const send = useRef(onPoint);
  useEffect(() => {
    send.current = onPoint;
  });
  useEffect(
    () => () => {
      cancelAnimationFrame(frame.current);
      send.current(null, null);
    },
    [],
  );

  const soon = (at: Point | null, zoomTo: StageRegion | null) => {
    pending.current = { at, zoom: zoomTo };
    if (frame.current !== 0) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      const latest = pending.current;
      if (latest) send.current(latest.at, latest.zoom);
    });
  };

  const where = (event: PointerEvent): { drawn: Rect; at: Point | null } | null => {
    const element = pad.current;
    const drawn = element && drawnRect(element);
    if (!element || !drawn) return null;
    const box = element.getBoundingClientRect();
    return { drawn, at: fractionIn(drawn, event.clientX - box.left, event.clientY - box.top) };
  };

  const onMove = (event: PointerEvent) => {
    const found = where(event);
    if (!found) return;
    if (drag && found.at) {
      const spanned = dragRegion(drag.from, found.at);
      setDrag({ ...drag, to: found.at, outline: spanned && outlineOf(found.drawn, spanned) });
    }
    soon(found.at, region);
  };
  const onDown = (event: PointerEvent) => {
    const found = where(event);
    if (!found?.at || !zoomable(kind)) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    setDrag({ from: found.at, to: found.at, outline: null });
  };
  const onUp = (event: PointerEvent) => {
    const found = where(event);
    if (!drag) return;
    const next = dragRegion(drag.from, found?.at ?? drag.to);
    setDrag(null);
    setZoom(next && found ? { url, region: next, outline: outlineOf(found.drawn, next) } : null);
    soon(found?.at ?? null, next);
  };

  const outlined = drag ? drag.outline : (shownZoom?.outline ?? null);
  return (
    <div className="pointer-pad" ref={pad}>
      {children}
      <div
        className="pointer-pad__surface"
        onPointerMove={onMove}
        onPointerDown={onDown}
        onPointerUp={onUp}
        onPointerLeave={() => soon(null, region)}
      />
      {outlined && <div className="pointer-pad__region" style={outlined} />}
    </div>
  );
}
