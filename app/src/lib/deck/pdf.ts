import type { PDFDocumentProxy, PDFPageProxy, PDFWorker } from "pdfjs-dist";
import "./stream-iteration.ts";
import type { LinkAnnotation, LinkViewport } from "./links.ts";

/** A page's geometry at one scale: its size, and the PDF-to-screen rectangle conversion. */
export type PdfViewport = LinkViewport;

export interface PdfPage {
  /** At scale 1 this is the page's own size in PDF units. Applies the page's rotation. */
  viewport(scale: number): PdfViewport;
  /** Draws the page at `scale` onto a context whose backing store is `pixelRatio` times denser. */
  render(context: CanvasRenderingContext2D, scale: number, pixelRatio: number): Promise<void>;
  annotations(): Promise<LinkAnnotation[]>;
}

export interface PdfDocument {
  readonly pageCount: number;
  /** 1-based. */
  page(pageNumber: number): Promise<PdfPage>;
  /** Frees the document's memory in the page and in the worker. */
  destroy(): Promise<void>;
}

type Renderer = typeof import("pdfjs-dist");

let sharedWorker: PDFWorker | null = null;

/**
 * One parsing thread for the whole window, created on first use: parsing a long deck on the
 * window's own thread would freeze the Stage presenting it.
 */
function rendererWorker(renderer: Renderer): PDFWorker {
  if (!sharedWorker || sharedWorker.destroyed) {
    const port = new Worker(new URL("./pdf-worker.ts", import.meta.url), { type: "module", name: "pdf-renderer" });
    sharedWorker = renderer.PDFWorker.create({ port });
  }
  return sharedWorker;
}

function text(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

function toLinkAnnotation(raw: unknown): LinkAnnotation {
  const fields = (typeof raw === "object" && raw !== null ? raw : {}) as Record<string, unknown>;
  return {
    subtype: text(fields.subtype),
    url: text(fields.url),
    rect: Array.isArray(fields.rect) ? (fields.rect as number[]) : null,
  };
}

function wrapPage(page: PDFPageProxy): PdfPage {
  return {
    viewport: (scale) => page.getViewport({ scale }),
    async render(context, scale, pixelRatio) {
      await page.render({
        canvas: null,
        canvasContext: context,
        viewport: page.getViewport({ scale }),
        transform: pixelRatio === 1 ? undefined : [pixelRatio, 0, 0, pixelRatio, 0, 0],
        // Decks may be transparent; the Stage behind them is black.
        background: "#ffffff",
      }).promise;
    },
    async annotations() {
      const raw: unknown[] = await page.getAnnotations({ intent: "display" });
      return raw.map(toLinkAnnotation);
    },
  };
}

function wrapDocument(document: PDFDocumentProxy): PdfDocument {
  return {
    pageCount: document.numPages,
    page: async (pageNumber) => wrapPage(await document.getPage(pageNumber)),
    destroy: () => document.destroy(),
  };
}

/**
 * The renderer names the address in some of its messages, and a failure is shown on the Stage,
 * which must never show a file path or an address.
 */
function openingFailure(failure: unknown, address: string): Error {
  const name = failure instanceof Error ? failure.name : "";
  if (name === "ResponseException") return new Error("The deck's file could not be read from this laptop");
  if (name === "PasswordException") return new Error("This deck is protected by a password");
  const message = failure instanceof Error ? failure.message : "";
  return new Error(message.split(address).join("the deck"));
}

/** Opens the PDF at a local address. Decks come from a shared store: nothing inside one is ever run. */
export async function openPdf(address: string): Promise<PdfDocument> {
  // The renderer is large: a window that never opens a deck never loads it.
  const renderer = await import("pdfjs-dist");
  const task = renderer.getDocument({
    url: address,
    worker: rendererWorker(renderer),
    isEvalSupported: false,
    enableXfa: false,
  });
  try {
    return wrapDocument(await task.promise);
  } catch (failure) {
    throw openingFailure(failure, address);
  }
}
