import { useEffect, useMemo, useRef, useState, type WheelEvent } from "react";
import { useChromeAttributes, useInSharedWindow } from "../../components/sharedWindow.ts";
import { clampPage } from "../../lib/deck/layout.ts";
import { classifyLink } from "../../lib/deck/links.ts";
import { useDeckDocument } from "./useDeckDocument.ts";
import { useElementSize } from "./useElementSize.ts";
import { usePageLinks } from "./usePageLinks.ts";
import { usePagePainter } from "./usePagePainter.ts";

/** A wheel travel this long turns one page. */
export const WHEEL_STEP_PX = 80;
/** A flick of the wheel keeps sending events after it turned its page; these do not turn another. */
export const WHEEL_SETTLE_MS = 350;

export interface DeckViewerProps {
  /** The deck's local address. */
  url: string;
  /** 1-based; set by the owner from the cockpit, keys or the store. */
  page: number;
  onLoaded?: (pageCount: number) => void;
  /** Whenever the viewer settles on a page, whether it was turned here or requested. */
  onPageChange?: (page: number) => void;
  /** The address of a clicked link; it is never shown on the page. */
  onLink?: (address: string) => void;
  /** A deck that cannot be opened or drawn, as a sentence; the viewer itself stays black. */
  onError?: (message: string | null) => void;
  /** Without controls: a picture of the page, as the cockpit's copy draws it; its links still answer `onLink`. */
  still?: boolean;
}

/** Shows one page of a deck at a time, whole and as large as the box allows, with its links laid over. */
export function DeckViewer(props: DeckViewerProps) {
  // A new address starts a new viewer: every record of the previous deck goes with it.
  return <DeckPage key={props.url} {...props} />;
}

function DeckPage({ url, page, onLoaded, onPageChange, onLink, onError, still = false }: DeckViewerProps) {
  const boxRef = useRef<HTMLDivElement | null>(null);
  const shared = useInSharedWindow();
  const chrome = useChromeAttributes();
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const box = useElementSize(boxRef);
  const { document: deck, error: openError } = useDeckDocument(url);
  const pageCount = deck?.pageCount ?? 0;

  // The page asked for from outside wins over a page turned here, as soon as it changes.
  const [turned, setTurned] = useState(page);
  const [asked, setAsked] = useState(page);
  if (asked !== page) {
    setAsked(page);
    setTurned(page);
  }
  const shown = pageCount > 0 ? clampPage(turned, pageCount) : 1;
  // Read by the chevrons and the wheel, so two quick turns are two pages before React redraws.
  const current = useRef(shown);
  current.current = shown;

  const painted = usePagePainter(deck, shown, box, canvasRef);
  const links = usePageLinks(still && !onLink ? null : deck, shown);
  const error = openError ?? painted.error;

  const callbacks = useRef({ onLoaded, onPageChange, onLink, onError });
  useEffect(() => {
    callbacks.current = { onLoaded, onPageChange, onLink, onError };
  });

  useEffect(() => {
    if (pageCount > 0) callbacks.current.onLoaded?.(pageCount);
  }, [pageCount]);

  const reported = useRef(0);
  useEffect(() => {
    if (pageCount === 0 || shown === reported.current) return;
    reported.current = shown;
    callbacks.current.onPageChange?.(shown);
  }, [pageCount, shown]);

  useEffect(() => {
    callbacks.current.onError?.(error === null ? null : `This deck could not be shown: ${error}`);
  }, [error]);

  const step = (delta: number) => {
    if (pageCount === 0) return;
    const target = clampPage(current.current + delta, pageCount);
    if (target === current.current) return;
    current.current = target;
    setTurned(target);
  };

  const wheel = useRef({ travel: 0, lastTurn: -Infinity });
  const onWheel = (event: WheelEvent) => {
    if (still) return;
    const state = wheel.current;
    if (event.timeStamp - state.lastTurn < WHEEL_SETTLE_MS) return;
    state.travel += event.deltaY;
    if (Math.abs(state.travel) < WHEEL_STEP_PX) return;
    step(Math.sign(state.travel));
    state.travel = 0;
    state.lastTurn = event.timeStamp;
  };

  const labels = useMemo(() => new Map(links.map((area) => [area.url, classifyLink(area.url).label || "Link"])), [links]);
  const size = painted.size;

  return (
    <div
      className="deck-viewer"
      ref={boxRef}
      onWheel={onWheel}
      {...(shared ? {} : { role: "region", "aria-label": "Deck page" })}
      data-page={pageCount > 0 ? shown : undefined}
    >
      <div
        className="deck-viewer__page"
        style={size && error === null ? { width: size.width, height: size.height } : { visibility: "hidden" }}
      >
        <canvas className="deck-viewer__canvas" ref={canvasRef} />
        {links.map((area, index) => {
          const label = labels.get(area.url) ?? "Link";
          return (
            <button
              key={index}
              type="button"
              className="deck-viewer__link"
              style={{
                left: `${area.left * 100}%`,
                top: `${area.top * 100}%`,
                width: `${area.width * 100}%`,
                height: `${area.height * 100}%`,
              }}
              title={label}
              aria-label={`Open ${label} link`}
              {...chrome}
              onClick={() => callbacks.current.onLink?.(area.url)}
            />
          );
        })}
      </div>
      {!still && pageCount > 1 && error === null && (
        <div className="deck-viewer__chevrons" aria-hidden={chrome["aria-hidden"]}>
          <button
            type="button"
            className="deck-viewer__chevron deck-viewer__chevron--previous"
            aria-label="Previous page"
            title="Previous page — ← or Page Up"
            tabIndex={chrome.tabIndex}
            disabled={shown <= 1}
            onClick={() => step(-1)}
          >
            ‹
          </button>
          <button
            type="button"
            className="deck-viewer__chevron deck-viewer__chevron--next"
            aria-label="Next page"
            title="Next page — → or Page Down"
            tabIndex={chrome.tabIndex}
            disabled={shown >= pageCount}
            onClick={() => step(1)}
          >
            ›
          </button>
        </div>
      )}
    </div>
  );
}
