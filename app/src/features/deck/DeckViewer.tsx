import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { clampPage, fitScale, pageAtCenter, type BoxSize, type PageBand } from "../../lib/deck/layout.ts";
import { classifyLink, linkTargets, type DeckLink } from "../../lib/deck/links.ts";
import { openPdf, type PdfDocument } from "../../lib/deck/pdf.ts";

/** Pages this far above or below the viewport are drawn early, so a flick of the wheel is seamless. */
export const RENDER_MARGIN_PX = 900;
/** Denser bitmaps cost memory and add nothing a viewer can see. */
export const MAX_PIXEL_RATIO = 2;

export interface DeckViewerProps {
  /** The deck's local address. */
  url: string;
  /** 1-based; set by the owner from the cockpit, keys or the store. */
  page: number;
  onLoaded?: (pageCount: number) => void;
  /** Whenever the viewer settles on a page, whether the rep scrolled there or it was requested. */
  onPageChange?: (page: number) => void;
  /** The address of a clicked link; it is never shown on the page. */
  onLink?: (address: string) => void;
}

interface BitmapRecord {
  drawnWidth: number;
  drawing: boolean;
}

/** Decks are one size in practice; until page 1 is measured, slots take the common widescreen shape. */
const DEFAULT_BASE: BoxSize = { width: 1280, height: 720 };
const NO_BOX: BoxSize = { width: 0, height: 0 };

function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

/** Reads every page of a deck in one scrolling column, drawn on canvases with its links laid over. */
export function DeckViewer(props: DeckViewerProps) {
  // A new address starts a new viewer: every record of the previous deck goes with it.
  return <DeckColumn key={props.url} {...props} />;
}

function DeckColumn({ url, page, onLoaded, onPageChange, onLink }: DeckViewerProps) {
  const [pageCount, setPageCount] = useState(0);
  const [base, setBase] = useState<BoxSize>(DEFAULT_BASE);
  const [box, setBox] = useState<BoxSize>(NO_BOX);
  const [ready, setReady] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [currentPage, setCurrentPage] = useState(1);
  const [links, setLinks] = useState<ReadonlyMap<number, DeckLink[]>>(new Map());

  const containerRef = useRef<HTMLDivElement | null>(null);
  const slotRefs = useRef<(HTMLDivElement | null)[]>([]);
  const canvasRefs = useRef<(HTMLCanvasElement | null)[]>([]);
  const documentRef = useRef<PdfDocument | null>(null);
  const bitmaps = useRef(new Map<number, BitmapRecord>());
  const linksRead = useRef(new Set<number>());
  // Read by the chevrons, so two quick presses turn two pages before React re-renders.
  const currentPageRef = useRef(1);
  const reportedPage = useRef(0);
  const parking = useRef(false);

  const callbacks = useRef({ onLoaded, onPageChange, onLink });
  useEffect(() => {
    callbacks.current = { onLoaded, onPageChange, onLink };
  });

  useEffect(() => {
    let wanted = true;
    let opened: PdfDocument | null = null;
    openPdf(url)
      .then(async (document) => {
        if (!wanted) {
          void document.destroy();
          return;
        }
        opened = document;
        const first = (await document.page(1)).viewport(1);
        if (!wanted) return;
        documentRef.current = document;
        setBase({ width: first.width, height: first.height });
        setPageCount(document.pageCount);
        setReady(true);
        callbacks.current.onLoaded?.(document.pageCount);
      })
      .catch((failure: unknown) => {
        if (wanted) setError(messageOf(failure, "Could not open this deck"));
      });
    return () => {
      wanted = false;
      documentRef.current = null;
      if (opened) void opened.destroy();
    };
  }, [url]);

  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    const measure = () => {
      const { clientWidth: width, clientHeight: height } = container;
      setBox((previous) => (previous.width === width && previous.height === height ? previous : { width, height }));
    };
    measure();
    if (typeof ResizeObserver === "undefined") {
      window.addEventListener("resize", measure);
      return () => window.removeEventListener("resize", measure);
    }
    const observer = new ResizeObserver(measure);
    observer.observe(container);
    return () => observer.disconnect();
  }, []);

  const drawPage = useCallback(async (index: number) => {
    let record = bitmaps.current.get(index);
    if (!record) {
      record = { drawnWidth: 0, drawing: false };
      bitmaps.current.set(index, record);
    }
    if (record.drawing) return;
    record.drawing = true;
    const document = documentRef.current;
    try {
      for (;;) {
        const slot = slotRefs.current[index];
        const canvas = canvasRefs.current[index];
        if (!document || document !== documentRef.current || !slot || !canvas) return;
        const target = slot.getBoundingClientRect().width;
        if (target <= 0 || target === record.drawnWidth) return;
        const pdfPage = await document.page(index + 1);
        const scale = fitScale({ width: target, height: slot.clientHeight }, pdfPage.viewport(1), "width");
        if (scale === null) return;
        const ratio = Math.min(window.devicePixelRatio || 1, MAX_PIXEL_RATIO);
        const viewport = pdfPage.viewport(scale);
        canvas.width = Math.max(1, Math.floor(viewport.width * ratio));
        canvas.height = Math.max(1, Math.floor(viewport.height * ratio));
        const context = canvas.getContext("2d");
        if (!context) throw new Error("This machine cannot display a PDF page");
        context.setTransform(ratio, 0, 0, ratio, 0, 0);
        context.fillStyle = "#ffffff";
        context.fillRect(0, 0, viewport.width, viewport.height);
        await pdfPage.render(context, scale, ratio);
        record.drawnWidth = target;
        // The slot may have been resized while the page was rendering: never leave a blurry page behind.
        if (slot.getBoundingClientRect().width === target) return;
      }
    } catch (failure) {
      // A draw cut short by the deck closing is no fault of the deck.
      if (document && document === documentRef.current) setError(messageOf(failure, "Could not render this page"));
    } finally {
      record.drawing = false;
    }
  }, []);

  const readLinks = useCallback(async (index: number) => {
    const document = documentRef.current;
    if (!document || linksRead.current.has(index)) return;
    linksRead.current.add(index);
    try {
      const pdfPage = await document.page(index + 1);
      const areas = linkTargets(await pdfPage.annotations(), pdfPage.viewport(1));
      if (areas.length > 0 && document === documentRef.current) {
        setLinks((previous) => new Map(previous).set(index, areas));
      }
    } catch {
      // The page stays on screen, just without clickable areas.
    }
  }, []);

  const paint = useCallback(() => {
    const container = containerRef.current;
    if (!container || !documentRef.current) return;
    const from = container.scrollTop - RENDER_MARGIN_PX;
    const to = container.scrollTop + container.clientHeight + RENDER_MARGIN_PX;
    slotRefs.current.forEach((slot, index) => {
      if (!slot || slot.offsetTop > to || slot.offsetTop + slot.offsetHeight < from) return;
      void drawPage(index);
      void readLinks(index);
    });
  }, [drawPage, readLinks]);

  const settle = useCallback((target: number) => {
    reportedPage.current = target;
    currentPageRef.current = target;
    setCurrentPage(target);
    callbacks.current.onPageChange?.(target);
  }, []);

  const reportPage = useCallback(() => {
    const container = containerRef.current;
    if (!container) return;
    const bands: PageBand[] = [];
    for (const slot of slotRefs.current) {
      if (slot) bands.push({ top: slot.offsetTop, bottom: slot.offsetTop + slot.offsetHeight });
    }
    const index = pageAtCenter(bands, container.scrollTop + container.clientHeight / 2);
    if (index === null || index + 1 === reportedPage.current) return;
    settle(index + 1);
  }, [settle]);

  const park = useCallback(
    (target: number) => {
      const container = containerRef.current;
      const slot = slotRefs.current[target - 1];
      if (!container || !slot) return;
      const before = container.scrollTop;
      container.scrollTop = slot.offsetTop;
      // Only a scroll that really moved fires an event; a flag left set would swallow the rep's
      // next real scroll. Reading back also covers the last pages, which the column cannot lift
      // all the way to the top.
      parking.current = container.scrollTop !== before;
      settle(target);
      paint();
    },
    [paint, settle],
  );

  useEffect(() => {
    if (ready && pageCount > 0) paint();
  }, [ready, pageCount, box, paint]);

  useEffect(() => {
    const container = containerRef.current;
    if (!container || !ready) return;
    let frame = 0;
    const onScroll = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        paint();
        if (parking.current) {
          parking.current = false;
          return;
        }
        reportPage();
      });
    };
    container.addEventListener("scroll", onScroll, { passive: true });
    return () => {
      container.removeEventListener("scroll", onScroll);
      if (frame) cancelAnimationFrame(frame);
    };
  }, [ready, paint, reportPage]);

  useEffect(() => {
    if (!containerRef.current || !ready || pageCount === 0 || box.width === 0) return;
    const target = clampPage(page, pageCount);
    if (target !== reportedPage.current) park(target);
  }, [page, ready, pageCount, box, park]);

  const step = (delta: number) => {
    if (!ready || pageCount === 0) return;
    const target = clampPage(currentPageRef.current + delta, pageCount);
    if (target !== currentPageRef.current) park(target);
  };

  const labels = useMemo(() => {
    const byAddress = new Map<string, string>();
    for (const areas of links.values()) {
      for (const area of areas) {
        if (!byAddress.has(area.url)) byAddress.set(area.url, classifyLink(area.url).label || "Link");
      }
    }
    return byAddress;
  }, [links]);

  if (error !== null) {
    return (
      <div className="deck-viewer">
        <div className="deck-viewer__error" role="alert">
          <p className="deck-viewer__error-title">This deck could not be opened.</p>
          <p className="deck-viewer__error-detail">{error}</p>
        </div>
      </div>
    );
  }

  const showPages = ready && pageCount > 0;
  return (
    <div className="deck-viewer">
      <div className="deck-viewer__column" ref={containerRef} tabIndex={0} aria-label="Deck pages" role="region">
        {showPages ? (
          Array.from({ length: pageCount }, (_, index) => (
            <div
              key={index}
              className="deck-viewer__slot"
              style={{ aspectRatio: `${base.width} / ${base.height}` }}
              ref={(slot) => {
                slotRefs.current[index] = slot;
              }}
            >
              <canvas
                className="deck-viewer__canvas"
                ref={(canvas) => {
                  canvasRefs.current[index] = canvas;
                }}
              />
              {links.get(index)?.map((area, linkIndex) => {
                const label = labels.get(area.url) ?? "Link";
                return (
                  <button
                    key={linkIndex}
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
                    onClick={() => callbacks.current.onLink?.(area.url)}
                  />
                );
              })}
            </div>
          ))
        ) : (
          <p className="deck-viewer__loading">Loading deck…</p>
        )}
      </div>
      {showPages && pageCount > 1 && (
        <div className="deck-viewer__chevrons">
          <button
            type="button"
            className="deck-viewer__chevron deck-viewer__chevron--previous"
            aria-label="Previous page"
            title="Previous page — ← or Page Up"
            disabled={currentPage <= 1}
            onClick={() => step(-1)}
          >
            ‹
          </button>
          <button
            type="button"
            className="deck-viewer__chevron deck-viewer__chevron--next"
            aria-label="Next page"
            title="Next page — → or Page Down"
            disabled={currentPage >= pageCount}
            onClick={() => step(1)}
          >
            ›
          </button>
        </div>
      )}
    </div>
  );
}
