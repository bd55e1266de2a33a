import { useEffect, useState, type RefObject } from "react";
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

/**
 * Draws one page whole inside the box, as large as fits, and again whenever the box or the page
 * changes. The page is rendered off screen and copied in one step, so the canvas never shows a
 * half-drawn or white page while the renderer works.
 */
export function usePagePainter(deck: PdfDocument | null, pageNumber: number, box: BoxSize, canvasRef: RefObject<HTMLCanvasElement | null>): PaintedPage {
  const [painted, setPainted] = useState<PaintedPage>({ size: null, error: null });

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!deck || !canvas || box.width <= 0 || box.height <= 0) return;
    let wanted = true;
    (async () => {
      const page = await deck.page(pageNumber);
      const scale = fitScale(box, page.viewport(1), "contain");
      if (scale === null || !wanted) return;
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
      if (!wanted) return;
      const shown = canvas.getContext("2d");
      if (!shown) throw new Error("This machine cannot display a PDF page");
      canvas.width = buffer.width;
      canvas.height = buffer.height;
      shown.drawImage(buffer, 0, 0);
      setPainted({ size: { width: viewport.width, height: viewport.height }, error: null });
    })().catch((failure: unknown) => {
      if (wanted) setPainted({ size: null, error: messageOf(failure, "Could not render this page") });
    });
    return () => {
      wanted = false;
    };
  }, [deck, pageNumber, box, canvasRef]);

  return painted;
}
