import { openPdf } from "./pdf.ts";

/** Card size on a 2× display. */
export const COVER_WIDTH = 1280;
const COVER_QUALITY = 0.85;

/** Never a division by zero: a page of no known width is drawn at its own size. */
export function coverScale(pageWidth: number, width: number = COVER_WIDTH): number {
  if (!Number.isFinite(pageWidth) || pageWidth <= 0) return 1;
  return width / pageWidth;
}

function encodeJpeg(canvas: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise((resolve) => canvas.toBlob(resolve, "image/jpeg", COVER_QUALITY));
}

/**
 * Renders page 1 of the deck at `address` as a JPEG and answers an object address for it, which
 * stays valid for the rest of the run (the library card keeps showing it).
 */
export async function renderDeckCover(address: string, width: number = COVER_WIDTH): Promise<string> {
  const deck = await openPdf(address);
  try {
    const page = await deck.page(1);
    const scale = coverScale(page.viewport(1).width, width);
    const viewport = page.viewport(scale);
    const canvas = document.createElement("canvas");
    canvas.width = Math.max(1, Math.floor(viewport.width));
    canvas.height = Math.max(1, Math.floor(viewport.height));
    const context = canvas.getContext("2d");
    if (!context) throw new Error("This machine cannot render a deck cover");
    context.fillStyle = "#ffffff";
    context.fillRect(0, 0, canvas.width, canvas.height);
    await page.render(context, scale, 1);
    const image = await encodeJpeg(canvas);
    if (!image) throw new Error("Could not encode the deck cover");
    return URL.createObjectURL(image);
  } finally {
    await deck.destroy();
  }
}
