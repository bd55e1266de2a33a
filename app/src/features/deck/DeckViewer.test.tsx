// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LinkAnnotation } from "../../lib/deck/links.ts";
import type { PdfDocument, PdfPage } from "../../lib/deck/pdf.ts";
import { DeckViewer } from "./DeckViewer.tsx";

// The renderer is replaced by documents whose every step the test holds in its hand; what a real
// renderer draws and where a real column scrolls is covered in Chromium.

const opening = vi.hoisted(() => ({ open: (_address: string): Promise<unknown> => Promise.reject(new Error("unset")) }));
vi.mock("../../lib/deck/pdf.ts", () => ({ openPdf: (address: string) => opening.open(address) }));

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

interface FakeDeck extends PdfDocument {
  destroy: ReturnType<typeof vi.fn<() => Promise<void>>>;
  /** Draws in progress, oldest first, each with the scale it was asked for. */
  draws: { scale: number; done: Deferred<void> }[];
}

function fakeDeck(pageCount: number, annotations: () => Promise<LinkAnnotation[]> = async () => []): FakeDeck {
  const draws: FakeDeck["draws"] = [];
  const page: PdfPage = {
    viewport: (scale) => ({ width: 640 * scale, height: 360 * scale, convertToViewportRectangle: (rect) => rect }),
    render: (_context, scale) => {
      const done = deferred<void>();
      draws.push({ scale, done });
      return done.promise;
    },
    annotations,
  };
  return { pageCount, page: async () => page, destroy: vi.fn(async () => {}), draws };
}

/** jsdom lays nothing out: every slot reports the width the test sets here. */
let slotWidth = 0;
let context: CanvasRenderingContext2D | null;

beforeEach(() => {
  slotWidth = 0;
  context = { setTransform: vi.fn(), fillRect: vi.fn(), fillStyle: "" } as unknown as CanvasRenderingContext2D;
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(() => ({ width: slotWidth }) as DOMRect);
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation((() => context) as never);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const flush = () => act(async () => {});

describe("DeckViewer", () => {
  it("destroys each document when the address changes and when the viewer goes away", async () => {
    const decks: Record<string, FakeDeck> = { "blob:a": fakeDeck(3), "blob:b": fakeDeck(5) };
    opening.open = async (address) => decks[address];
    const onLoaded = vi.fn();
    const view = render(<DeckViewer url="blob:a" page={1} onLoaded={onLoaded} />);
    expect(screen.getByText("Loading deck…")).toBeTruthy();
    await flush();
    view.rerender(<DeckViewer url="blob:b" page={1} onLoaded={onLoaded} />);
    await flush();
    expect(decks["blob:a"]!.destroy).toHaveBeenCalledOnce();
    expect(decks["blob:b"]!.destroy).not.toHaveBeenCalled();
    view.unmount();
    expect(decks["blob:b"]!.destroy).toHaveBeenCalledOnce();
    expect(onLoaded.mock.calls).toEqual([[3], [5]]);
  });

  it("destroys at once a document that finishes opening after the viewer moved on, and never reports it", async () => {
    const late = deferred<FakeDeck>();
    const current = fakeDeck(2);
    opening.open = (address) => (address === "blob:late" ? late.promise : Promise.resolve(current));
    const onLoaded = vi.fn();
    const view = render(<DeckViewer url="blob:late" page={1} onLoaded={onLoaded} />);
    view.rerender(<DeckViewer url="blob:current" page={1} onLoaded={onLoaded} />);
    await flush();
    const stale = fakeDeck(9);
    late.resolve(stale);
    await flush();
    expect(stale.destroy).toHaveBeenCalledOnce();
    expect(onLoaded.mock.calls).toEqual([[2]]);
  });

  it.each([
    ["the renderer's own message", new Error("Invalid PDF structure."), "Invalid PDF structure."],
    ["a sentence of its own when there is none", new Error(""), "Could not open this deck"],
  ])("shows a deck that cannot be opened with %s", async (_case, failure, message) => {
    opening.open = () => Promise.reject(failure);
    render(<DeckViewer url="blob:broken" page={1} />);
    await flush();
    expect(screen.getByRole("alert").textContent).toBe(`This deck could not be opened.${message}`);
    expect(screen.queryByRole("region", { name: "Deck pages" })).toBeNull();
  });

  it("draws again when the slot was resized during a draw, ending at the final width, one draw at a time", async () => {
    const deck = fakeDeck(1);
    opening.open = async () => deck;
    slotWidth = 800;
    render(<DeckViewer url="blob:a" page={1} />);
    await flush();
    expect(deck.draws.map((draw) => draw.scale)).toEqual([800 / 640]);

    slotWidth = 600;
    await act(async () => deck.draws[0]!.done.resolve());
    expect(deck.draws.map((draw) => draw.scale)).toEqual([800 / 640, 600 / 640]);
    await act(async () => deck.draws[1]!.done.resolve());
    const canvas = document.querySelector("canvas")!;
    expect([canvas.width, canvas.height]).toEqual([600, Math.floor(600 * (360 / 640))]);
    expect(deck.draws).toHaveLength(2);
  });

  it.each([
    ["a page that fails to draw", (deck: FakeDeck) => deck.draws[0]!.done.reject(new Error("Bad page stream")), "Bad page stream"],
    ["a page that fails without a message", (deck: FakeDeck) => deck.draws[0]!.done.reject(new Error()), "Could not render this page"],
  ])("replaces the pages with the failure panel for %s", async (_case, fail, message) => {
    const deck = fakeDeck(2);
    opening.open = async () => deck;
    slotWidth = 800;
    render(<DeckViewer url="blob:a" page={1} />);
    await flush();
    await act(async () => fail(deck));
    expect(screen.getByRole("alert").textContent).toBe(`This deck could not be opened.${message}`);
    expect(screen.queryByRole("button", { name: "Next page" })).toBeNull();
  });

  it("says so when this machine has no drawing surface", async () => {
    context = null;
    opening.open = async () => fakeDeck(1);
    slotWidth = 800;
    render(<DeckViewer url="blob:a" page={1} />);
    await flush();
    expect(screen.getByRole("alert").textContent).toContain("This machine cannot display a PDF page");
  });

  it("keeps a page whose annotations cannot be read on screen, without links and without a message", async () => {
    const deck = fakeDeck(2, () => Promise.reject(new Error("broken annotation dictionary")));
    opening.open = async () => deck;
    render(<DeckViewer url="blob:a" page={1} />);
    await flush();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getAllByRole("button").map((button) => button.getAttribute("aria-label"))).toEqual(["Previous page", "Next page"]);
  });
});
