// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LinkAnnotation } from "../../lib/deck/links.ts";
import type { PdfDocument, PdfPage } from "../../lib/deck/pdf.ts";
import { DeckViewer } from "./DeckViewer.tsx";

// The renderer is replaced by documents whose every step the test holds in its hand; what a real
// renderer draws and how a real box fits the page is covered in Chromium.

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
  /** Draws in progress, oldest first, each with the page and the scale it was asked for. */
  draws: { page: number; scale: number; done: Deferred<void> }[];
}

function fakeDeck(pageCount: number, annotations: () => Promise<LinkAnnotation[]> = async () => []): FakeDeck {
  const draws: FakeDeck["draws"] = [];
  const pageAt = (page: number): PdfPage => ({
    viewport: (scale) => ({ width: 640 * scale, height: 360 * scale, convertToViewportRectangle: (rect) => rect }),
    render: (_context, scale) => {
      const done = deferred<void>();
      draws.push({ page, scale, done });
      return done.promise;
    },
    annotations,
  });
  return { pageCount, page: async (page) => pageAt(page), destroy: vi.fn(async () => {}), draws };
}

/** jsdom lays nothing out: every element measures the box the test sets here. */
let box = { width: 0, height: 0 };
let context: CanvasRenderingContext2D | null;

beforeEach(() => {
  box = { width: 0, height: 0 };
  context = { setTransform: vi.fn(), fillRect: vi.fn(), drawImage: vi.fn(), fillStyle: "" } as unknown as CanvasRenderingContext2D;
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(() => box.width);
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(() => box.height);
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation((() => context) as never);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const flush = () => act(async () => {});
const pageElement = () => document.querySelector<HTMLElement>(".deck-viewer__page")!;

describe("DeckViewer", () => {
  it("destroys each document when the address changes and when the viewer goes away", async () => {
    const decks: Record<string, FakeDeck> = { "blob:a": fakeDeck(3), "blob:b": fakeDeck(5) };
    opening.open = async (address) => decks[address];
    const onLoaded = vi.fn();
    const view = render(<DeckViewer url="blob:a" page={1} onLoaded={onLoaded} />);
    // Nothing but black while it opens: the client reads no loading message.
    expect(view.container.textContent).toBe("");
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

  it("draws one page whole in the box, and again at the final size when the box changes during a draw", async () => {
    const deck = fakeDeck(4);
    opening.open = async () => deck;
    box = { width: 800, height: 600 };
    render(<DeckViewer url="blob:a" page={2} />);
    await flush();
    // Width-bound: 800 / 640 fits, 600 / 360 would overflow sideways.
    expect(deck.draws.map((draw) => [draw.page, draw.scale])).toEqual([[2, 1.25]]);
    expect(pageElement().style.visibility).toBe("hidden");

    box = { width: 800, height: 180 };
    fireEvent(window, new Event("resize"));
    await flush();
    await act(async () => deck.draws[1]!.done.resolve());
    await act(async () => deck.draws[0]!.done.resolve());
    // Height-bound now; the late draw for the old size is thrown away.
    expect([pageElement().style.width, pageElement().style.height]).toEqual(["320px", "180px"]);
    expect(context!.drawImage).toHaveBeenCalledTimes(1);
    expect(document.querySelectorAll("canvas")).toHaveLength(1);
  });

  it.each<[string, (deck: FakeDeck) => void, string]>([
    ["a deck that cannot be opened", () => undefined, "This deck could not be shown: Invalid PDF structure."],
    ["a page that fails to draw", (deck) => deck.draws[0]!.done.reject(new Error("Bad page stream")), "This deck could not be shown: Bad page stream"],
    ["a page that fails without a message", (deck) => deck.draws[0]!.done.reject(new Error()), "This deck could not be shown: Could not render this page"],
  ])("tells its owner about %s and stays black", async (label, fail, message) => {
    const deck = fakeDeck(2);
    opening.open = label.startsWith("a deck") ? () => Promise.reject(new Error("Invalid PDF structure.")) : async () => deck;
    box = { width: 800, height: 450 };
    const onError = vi.fn();
    const view = render(<DeckViewer url="blob:a" page={1} onError={onError} />);
    await flush();
    await act(async () => fail(deck));
    expect(onError).toHaveBeenLastCalledWith(message);
    expect(view.container.textContent).toBe("");
    expect(screen.queryByRole("button", { name: "Next page" })).toBeNull();
  });

  it("says so when this machine has no drawing surface", async () => {
    context = null;
    opening.open = async () => fakeDeck(1);
    box = { width: 800, height: 450 };
    const onError = vi.fn();
    render(<DeckViewer url="blob:a" page={1} onError={onError} />);
    await flush();
    expect(onError).toHaveBeenLastCalledWith("This deck could not be shown: This machine cannot display a PDF page");
  });

  it("turns a page per chevron press, even two before a redraw, and follows a page asked for from outside", async () => {
    opening.open = async () => fakeDeck(5);
    box = { width: 800, height: 450 };
    const onPageChange = vi.fn();
    const view = render(<DeckViewer url="blob:a" page={1} onPageChange={onPageChange} />);
    await flush();
    const next = screen.getByRole("button", { name: "Next page" });
    act(() => {
      fireEvent.click(next);
      fireEvent.click(next);
    });
    view.rerender(<DeckViewer url="blob:a" page={9} onPageChange={onPageChange} />);
    await flush();
    expect(onPageChange.mock.calls).toEqual([[1], [3], [5]]);
    expect((screen.getByRole("button", { name: "Next page" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("draws a still page without chevrons or links for the cockpit's copy", async () => {
    const annotations = vi.fn(async (): Promise<LinkAnnotation[]> => [{ subtype: "Link", url: "https://example.com", rect: [0, 0, 100, 100] }]);
    opening.open = async () => fakeDeck(3, annotations);
    box = { width: 320, height: 180 };
    render(<DeckViewer url="blob:a" page={2} still />);
    await flush();
    expect(screen.queryAllByRole("button")).toEqual([]);
    expect(annotations).not.toHaveBeenCalled();
  });

  it("keeps a page whose annotations cannot be read on screen, without links and without a message", async () => {
    const deck = fakeDeck(2, () => Promise.reject(new Error("broken annotation dictionary")));
    opening.open = async () => deck;
    const onError = vi.fn();
    render(<DeckViewer url="blob:a" page={1} onError={onError} />);
    await flush();
    expect(onError).not.toHaveBeenCalledWith(expect.any(String));
    expect(screen.getAllByRole("button").map((button) => button.getAttribute("aria-label"))).toEqual(["Previous page", "Next page"]);
  });
});
