import { useEffect, useRef, useState, type RefObject } from "react";
import { fitScale, type BoxSize } from "../../lib/deck/layout.ts";
import type { PdfDocument } from "../../lib/deck/pdf.ts";

/** Denser bitmaps cost memory and add nothing a viewer can see. */
export const MAX_PIXEL_RATIO = 2;

export interface PaintedPage {
  /** The page's size on screen in CSS pixels, once drawn; null before. */
  size: BoxSize | null;
  error: string | null;
}

function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

/** A page drawn off screen at the size it is shown, ready to be copied in one step. */
interface RenderedPage {
  buffer: HTMLCanvasElement;
  size: BoxSize;
}

/** The page being drawn ahead of the one on screen, and for which document and box. */
interface PageAhead {
  deck: PdfDocument;
  pageNumber: number;
  box: BoxSize;
  page: Promise<RenderedPage | null>;
}

async function renderPage(deck: PdfDocument, pageNumber: number, box: BoxSize): Promise<RenderedPage | null> {
  const page = await deck.page(pageNumber);
  const scale = fitScale(box, page.viewport(1), "contain");
  if (scale === null) return null;
  const viewport = page.viewport(scale);
  const ratio = Math.min(window.devicePixelRatio || 1, MAX_PIXEL_RATIO);
  const buffer = window.document.createElement("canvas");
  buffer.width = Math.max(1, Math.floor(viewport.width * ratio));
  buffer.height = Math.max(1, Math.floor(viewport.height * ratio));
  const drawing = buffer.getContext("2d");
  if (!drawing) throw new Error("This machine cannot display a PDF page");
  drawing.setTransform(ratio, 0, 0, ratio, 0, 0);
  // Decks may be transparent; paper is white.
  drawing.fillStyle = "#ffffff";
  drawing.fillRect(0, 0, viewport.width, viewport.height);
  await page.render(drawing, scale, ratio);
  return { buffer, size: { width: viewport.width, height: viewport.height } };
}

/**
 * Draws one page whole inside the box, as large as fits, and again whenever the box or the page
 * changes. The page is rendered off screen and copied in one step, so the canvas never shows a
 * half-drawn or white page while the renderer works. Once a page is shown the next one is
 * rendered the same way, so the usual step forward costs a copy instead of a rendering.
 */
export function usePagePainter(deck: PdfDocument | null, pageNumber: number, box: BoxSize, canvasRef: RefObject<HTMLCanvasElement | null>): PaintedPage {
  const [painted, setPainted] = useState<PaintedPage>({ size: null, error: null });
  const ahead = useRef<PageAhead | null>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!deck || !canvas || box.width <= 0 || box.height <= 0) return;
    let wanted = true;
    const prepared = ahead.current;
    const fits =
      prepared !== null &&
      prepared.deck === deck &&
      prepared.pageNumber === pageNumber &&
      prepared.box.width === box.width &&
      prepared.box.height === box.height;
    (async () => {
      const early = fits ? await prepared.page.catch(() => null) : null;
      const rendered = early ?? (await renderPage(deck, pageNumber, box));
      if (rendered === null || !wanted) return;
      const shown = canvas.getContext("2d");
      if (!shown) throw new Error("This machine cannot display a PDF page");
      canvas.width = rendered.buffer.width;
      canvas.height = rendered.buffer.height;
      shown.drawImage(rendered.buffer, 0, 0);
      setPainted({ size: rendered.size, error: null });
      if (pageNumber < deck.pageCount) {
        const page = renderPage(deck, pageNumber + 1, box);
        // A page drawn ahead that nobody turns to is not a fault anybody can act on.
        page.catch(() => undefined);
        ahead.current = { deck, pageNumber: pageNumber + 1, box, page };
      }
    })().catch((failure: unknown) => {
      if (wanted) setPainted({ size: null, error: messageOf(failure, "Could not render this page") });
    });
    return () => {
      wanted = false;
    };
  }, [deck, pageNumber, box, canvasRef]);

  return painted;
}
