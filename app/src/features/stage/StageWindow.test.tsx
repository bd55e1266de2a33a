// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { StageState } from "@orvane/shared";
import type { DeckViewerProps } from "../deck/DeckViewer.tsx";
import { PresenterStoreContext } from "../../state/store/react.ts";
import { StageWindow } from "./StageWindow.tsx";
import { stagePlatform, stageState } from "./testing/stagePlatform.ts";
import { UNFRAMED_PAGE } from "../../lib/deck/links.ts";

// The deck viewer draws through a PDF renderer jsdom does not have; this window only needs what
// it is handed and what it reports.
const deck = vi.hoisted(() => ({ props: null as DeckViewerProps | null }));
vi.mock("../deck/DeckViewer.tsx", () => ({
  DeckViewer(props: DeckViewerProps) {
    deck.props = props;
    return null;
  },
}));

afterEach(() => {
  cleanup();
  deck.props = null;
});

const DECK = stageState({ blank: false, kind: "deck", itemId: "deck-a", title: "Harbour deck", url: "asset://a.pdf", pageCount: 3 });
const PICTURE = stageState({ blank: false, kind: "image", itemId: "still", title: "Quay at dusk", url: "asset://quay.png" });

function openStageWindow() {
  const fake = stagePlatform();
  const view = render(
    <PresenterStoreContext.Provider value={fake.store}>
      <StageWindow />
    </PresenterStoreContext.Provider>,
  );
  return {
    ...fake,
    view,
    send: (state: StageState) => act(() => fake.send(state)),
    /** Presses a key on the window; true when the window kept the key's default. */
    press: (key: string, modifiers: Partial<KeyboardEventInit> = {}) => fireEvent.keyDown(window, { key, ...modifiers }),
    announcedPages: () => fake.announced.map((state) => state.deckPage),
  };
}

describe("StageWindow start-up", () => {
  it("listens, asks for the state and reports itself running, leaving the window where the shell put it", () => {
    const stage = openStageWindow();
    expect(stage.calls).toEqual(["subscribe", "request", "mounted"]);
    expect(stage.platform.setStageFullscreen).not.toHaveBeenCalled();
  });

  it("keeps its context menu closed while open, and lets go of it and the broadcasts when it goes", () => {
    const stage = openStageWindow();
    expect(fireEvent.contextMenu(window)).toBe(false);
    stage.view.unmount();
    expect(fireEvent.contextMenu(window)).toBe(true);
    expect(stage.listeners.size).toBe(0);
  });

  it("survives a shell that refuses every start-up call", async () => {
    const stage = stagePlatform();
    const refuse = async () => {
      throw new Error("no shell here");
    };
    stage.platform.requestStageState.mockImplementation(refuse);
    stage.platform.stageMounted.mockImplementation(refuse);
    render(
      <PresenterStoreContext.Provider value={stage.store}>
        <StageWindow />
      </PresenterStoreContext.Provider>,
    );
    await act(async () => stage.send(PICTURE));
    expect(screen.getByRole("img")).toBeTruthy();
  });
});

describe("StageWindow draws nothing for the rep", () => {
  it.each<[string, Partial<StageState> | null]>([
    ["waiting for its first state", null],
    ["a blank the rep asked for", { blank: true, itemId: "still", kind: "image" }],
    ["an item with no file", { blank: true, itemId: "still", title: "Quay at dusk" }],
    ["an unblanked state without an address", { blank: false, kind: "image", title: "Quay at dusk" }],
  ])("%s: black, with no words", (_case, fields) => {
    const stage = openStageWindow();
    if (fields) stage.send(stageState(fields));
    expect(stage.view.container.textContent).toBe("");
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("tells the cockpit which picture did not load instead of saying it here, and clears with another item", () => {
    const stage = openStageWindow();
    stage.send(PICTURE);
    fireEvent.error(screen.getByRole("img"));
    // The brand watermark is the only word the client ever reads.
    expect(stage.view.container.textContent).toBe("Orvane");
    expect(stage.reports.at(-1)).toEqual({ url: PICTURE.url, assetError: "The picture could not be read from this laptop.", linkRefusal: null, video: null });
    stage.send({ ...PICTURE, itemId: "other", title: "Other", url: "asset://other.png" });
    expect(stage.reports.at(-1)).toEqual({ url: "asset://other.png", assetError: null, linkRefusal: null, video: null });
  });

  it("reads the picture again when the same item is presented again", () => {
    const stage = openStageWindow();
    stage.send(PICTURE);
    const first = screen.getByRole("img");
    fireEvent.error(first);
    stage.send(PICTURE);
    expect(stage.reports.at(-1)?.assetError).toBeNull();
    const second = screen.getByRole("img");
    expect(second).not.toBe(first);
    fireEvent.error(second);
    expect(stage.reports.at(-1)?.assetError).toBe("The picture could not be read from this laptop.");
  });

  it("resumes a blanked deck on the page the store holds", () => {
    const stage = openStageWindow();
    stage.send({ ...DECK, deckPage: 1 });
    stage.send({ ...DECK, deckPage: 3 });
    deck.props = null;
    stage.send(stageState({ blank: true, itemId: DECK.itemId, kind: "deck", deckPage: 3 }));
    expect(deck.props).toBeNull();
    stage.send({ ...DECK, deckPage: 3 });
    expect((deck.props as DeckViewerProps | null)?.page).toBe(3);
  });

  it("never zooms a picture in the shared window", () => {
    const stage = openStageWindow();
    stage.send(PICTURE);
    fireEvent.click(screen.getByRole("img"));
    expect(screen.getByRole("img").className).not.toMatch(/zoomed/);
  });
});

describe("StageWindow deck pages", () => {
  it("opens a different deck on page 1 but follows a page for the deck on screen", () => {
    const stage = openStageWindow();
    stage.send({ ...DECK, deckPage: 14, pageCount: 20 });
    expect(deck.props?.page).toBe(1);
    stage.send({ ...DECK, deckPage: 14, pageCount: 20 });
    expect(deck.props?.page).toBe(14);
    // The cockpit's mirror may still hold the last deck's page.
    stage.send({ ...DECK, itemId: "deck-b", url: "asset://b.pdf", deckPage: 14 });
    expect(deck.props).toMatchObject({ url: "asset://b.pdf", page: 1 });
    stage.send({ ...DECK, itemId: "deck-b", url: "asset://b.pdf", deckPage: 5 });
    expect(deck.props?.page).toBe(5);
    expect(stage.announced).toEqual([]);
  });

  it("tells the cockpit each page the deck settles on, once", () => {
    const stage = openStageWindow();
    stage.send(DECK);
    act(() => deck.props?.onPageChange?.(3));
    act(() => deck.props?.onPageChange?.(3));
    expect(stage.announced).toEqual([{ ...DECK, deckPage: 3 }]);
    expect(deck.props?.page).toBe(3);
  });

  it("stops at the end of the loaded deck when the catalogue has no count, until another deck arrives", () => {
    const stage = openStageWindow();
    stage.send({ ...DECK, pageCount: null });
    act(() => deck.props?.onLoaded?.(2));
    stage.press("ArrowRight");
    stage.press("ArrowRight");
    expect(stage.announcedPages()).toEqual([2]);

    stage.send({ ...DECK, itemId: "deck-b", url: "asset://b.pdf", pageCount: null });
    stage.press("ArrowRight");
    stage.press("ArrowRight");
    expect(stage.announcedPages()).toEqual([2, 2, 3]);
  });

  it.each<[string, string, Partial<KeyboardEventInit>, number, number | null]>([
    ["right arrow", "ArrowRight", {}, 2, 3],
    ["Page Down", "PageDown", {}, 2, 3],
    ["left arrow", "ArrowLeft", {}, 2, 1],
    ["Page Up", "PageUp", {}, 2, 1],
    ["left arrow on the first page", "ArrowLeft", {}, 1, null],
    ["right arrow on the last page", "ArrowRight", {}, 3, null],
    ["Ctrl+Right", "ArrowRight", { ctrlKey: true }, 2, null],
    ["Shift+Right", "ArrowRight", { shiftKey: true }, 2, null],
    ["Alt+Right", "ArrowRight", { altKey: true }, 2, null],
    ["Cmd+Right", "ArrowRight", { metaKey: true }, 2, null],
    ["down arrow", "ArrowDown", {}, 2, null],
  ])("%s", (_case, key, modifiers, from, to) => {
    const stage = openStageWindow();
    stage.send({ ...DECK, deckPage: 1 });
    stage.send({ ...DECK, deckPage: from });
    const keptDefault = stage.press(key, modifiers);
    expect(stage.announcedPages()).toEqual(to === null ? [] : [to]);
    // A key that turns the page must not also scroll the column; one that does not keeps its default.
    expect(keptDefault).toBe(to === null);
  });

  it("announces each page once, against the page it announced last", () => {
    const stage = openStageWindow();
    stage.send(DECK);
    stage.press("ArrowRight");
    stage.press("ArrowRight");
    stage.press("ArrowRight");
    expect(stage.announcedPages()).toEqual([2, 3]);
    expect(stage.announced.at(-1)).toEqual({ ...DECK, deckPage: 3 });
  });

  it("turns pages without a known count, never below page 1", () => {
    const stage = openStageWindow();
    stage.send({ ...DECK, pageCount: null });
    stage.press("ArrowLeft");
    stage.press("ArrowRight");
    stage.press("ArrowRight");
    expect(stage.announcedPages()).toEqual([2, 3]);
  });

  it.each<[string, Partial<StageState>]>([
    ["a picture", { kind: "image" }],
    ["a blanked deck", { blank: true }],
    ["a deck without a file", { url: null }],
  ])("leaves the keys alone for %s", (_case, fields) => {
    const stage = openStageWindow();
    stage.send({ ...DECK, ...fields });
    expect(stage.press("ArrowRight")).toBe(true);
    expect(stage.announced).toEqual([]);
  });
});

describe("StageWindow with a deck link open", () => {
  it("tells the cockpit, not the client, why a page link stayed shut, until another item arrives", () => {
    const stage = openStageWindow();
    stage.send(DECK);
    act(() => deck.props?.onLink?.("https://pages.example.com/pitch"));
    expect(stage.view.container.textContent).toBe("Orvane");
    expect(stage.reports.at(-1)).toEqual({ url: DECK.url, assetError: null, linkRefusal: UNFRAMED_PAGE, video: null });
    stage.send(PICTURE);
    expect(stage.reports.at(-1)?.linkRefusal).toBeNull();
  });

  it("plays a link followed on the Stage alone, with no way back drawn, and hands it to the cockpit", () => {
    const stage = openStageWindow();
    stage.send(DECK);
    stage.send({ ...DECK, deckPage: 2 });
    act(() => deck.props?.onLink?.("https://www.youtube.com/watch?v=abcdefghijk"));
    expect(stage.announced.at(-1)).toMatchObject({ itemId: "deck-a", deckPage: 2, link: "https://www.youtube.com/watch?v=abcdefghijk" });
    expect(screen.getByTitle("YouTube player")).toBeTruthy();
    expect(screen.queryByRole("button")).toBeNull();
    expect(stage.view.container.textContent).toBe("Orvane");

    // The cockpit's way back: the same deck on the same page, without the link.
    stage.send({ ...DECK, deckPage: 2 });
    expect(screen.queryByTitle("YouTube player")).toBeNull();
    expect(deck.props?.page).toBe(2);
  });
});

describe("StageWindow fullscreen keys", () => {
  it("leaves fullscreen on Escape without blanking, and one F11 brings it back", () => {
    const stage = openStageWindow();
    stage.send(PICTURE);
    stage.press("Escape");
    expect(stage.platform.setStageFullscreen).toHaveBeenLastCalledWith(false);
    expect(stage.press("F11")).toBe(false);
    expect(stage.platform.setStageFullscreen).toHaveBeenLastCalledWith(true);
    stage.press("F11");
    expect(stage.platform.setStageFullscreen).toHaveBeenLastCalledWith(false);
    expect(screen.getByRole("img")).toBeTruthy();
    expect(stage.announced).toEqual([]);
  });

  it("asks again for the same change after the shell refused it", async () => {
    const stage = openStageWindow();
    stage.platform.setStageFullscreen.mockRejectedValueOnce(new Error("window manager said no"));
    await act(async () => {
      stage.press("F11");
    });
    stage.press("F11");
    expect(stage.platform.setStageFullscreen.mock.calls).toEqual([[false], [false]]);
  });
});

describe("the rep's pointer on the Stage", () => {
  afterEach(() => void vi.useRealTimers());
  const mark = () => document.querySelector(".stage__pointer");

  it("shows where the cockpit points, and goes two seconds after the last move", () => {
    vi.useFakeTimers();
    const stage = openStageWindow();
    stage.send(PICTURE);
    const point = (x: number) => act(() => stage.point({ url: PICTURE.url!, at: { x, y: 0.5 }, zoom: null }));
    point(0.5);
    expect(mark()).not.toBeNull();
    act(() => void vi.advanceTimersByTime(1500));
    point(0.6);
    act(() => void vi.advanceTimersByTime(1999));
    expect(mark()).not.toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(mark()).toBeNull();
  });

  it("ignores a pointer meant for another asset, and drops its own when the asset changes", () => {
    const stage = openStageWindow();
    stage.send(PICTURE);
    act(() => stage.point({ url: "asset://other.png", at: { x: 0.5, y: 0.5 }, zoom: null }));
    expect(mark()).toBeNull();
    act(() => stage.point({ url: PICTURE.url!, at: { x: 0.5, y: 0.5 }, zoom: null }));
    stage.send({ ...PICTURE, itemId: "next", url: "asset://next.png" });
    expect(mark()).toBeNull();
  });
});
