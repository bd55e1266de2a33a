// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, onTestFinished, vi } from "vitest";
import type { StageState } from "@orvane/shared";
import type { DeckViewerProps } from "../deck/DeckViewer.tsx";
import { UNFRAMED_PAGE } from "../../lib/deck/links.ts";
import { Stage, type StageProps } from "./Stage.tsx";
import { stageState } from "./testing/stagePlatform.ts";

const deck = vi.hoisted(() => ({ props: null as DeckViewerProps | null }));
vi.mock("../deck/DeckViewer.tsx", () => ({
  DeckViewer(props: DeckViewerProps) {
    deck.props = props;
    return null;
  },
}));

afterEach(cleanup);

const DECK = stageState({ blank: false, kind: "deck", itemId: "deck-a", title: "Harbour deck", url: "asset://a.pdf", pageCount: 3 });
const PICTURE = stageState({ blank: false, kind: "image", itemId: "still", title: "Quay at dusk", url: "asset://quay.png" });

function drawStage(state: StageState, props: Partial<StageProps> = {}) {
  const onToggleZoom = vi.fn();
  const onAssetError = vi.fn();
  const view = render(
    <Stage state={state} deckPage={state.deckPage} zoomed={false} onToggleZoom={onToggleZoom} onAssetError={onAssetError} {...props} />,
  );
  return { view, onToggleZoom, onAssetError, stage: view.container.firstElementChild as HTMLElement };
}

describe("Stage", () => {
  it.each<[string, Partial<StageState>]>([
    ["blanked", { blank: true }],
    ["without a file", { url: null }],
  ])("draws only black when %s, even for an outdated item", (_case, fields) => {
    const { stage } = drawStage({ ...PICTURE, stale: true, ...fields });
    expect(stage.childElementCount).toBe(0);
    expect(stage.textContent).toBe("");
  });

  it("marks an outdated picture and always carries the watermark", () => {
    const { stage } = drawStage({ ...PICTURE, stale: true });
    expect(stage.querySelector(".stage__chip")?.textContent).toBe("outdated version on this device");
    expect(stage.querySelector(".stage__watermark")?.textContent).toBe("Orvane");
    expect(drawStage(PICTURE).stage.querySelector(".stage__chip")).toBeNull();
  });

  it("shows nothing of the item but its asset", () => {
    const { stage } = drawStage({ ...PICTURE, stale: true, url: "asset://localhost/%2Fhome%2Frep%2Fquay.png", deckPage: 4 });
    expect(stage.textContent).toBe("outdated version on this deviceOrvane");
  });

  it("decodes the next entry's picture while this one shows, and nothing for a next deck", () => {
    const decoded: string[] = [];
    const decode = vi.fn(function (this: HTMLImageElement) {
      decoded.push(this.src);
      return Promise.resolve();
    });
    // jsdom decodes nothing, so it has no `decode` to watch.
    Object.defineProperty(HTMLImageElement.prototype, "decode", { value: decode, configurable: true });
    onTestFinished(() => {
      delete (HTMLImageElement.prototype as Partial<HTMLImageElement>).decode;
    });
    const { view } = drawStage({ ...DECK, next: { kind: "image", url: "asset://harbour-12mp.jpg" } });
    expect(decoded).toEqual(["asset://harbour-12mp.jpg"]);
    view.rerender(
      <Stage state={{ ...PICTURE, next: { kind: "deck", url: "asset://b.pdf" } }} deckPage={1} zoomed={false} onToggleZoom={() => undefined} />,
    );
    expect(decoded).toEqual(["asset://harbour-12mp.jpg"]);
    // The picture drawn is not one the Stage readies: it is the element on screen.
    expect(screen.getAllByRole("img")).toHaveLength(1);
  });

  it("reports whether the picture could be read", () => {
    const { onAssetError } = drawStage(PICTURE);
    const picture = screen.getByRole("img", { name: "Quay at dusk" });
    fireEvent.error(picture);
    fireEvent.load(picture);
    expect(onAssetError.mock.calls).toEqual([["The picture could not be read from this laptop."], [null]]);
  });

  it("asks for zoom on a click and draws the zoomed picture larger", () => {
    const { onToggleZoom, view } = drawStage(PICTURE);
    const picture = screen.getByRole("img");
    expect(picture.getAttribute("draggable")).toBe("false");
    fireEvent.click(picture);
    expect(onToggleZoom).toHaveBeenCalledOnce();
    view.rerender(<Stage state={PICTURE} deckPage={1} zoomed onToggleZoom={onToggleZoom} />);
    expect(screen.getByRole("img").classList).toContain("stage__image--zoomed");
  });

  it.each<[string, Partial<StageState> | null]>([
    ["another file arrives", { itemId: "deck-b", url: "asset://b.pdf" }],
    ["the Stage is blanked", { blank: true, url: null }],
    ["the Stage goes away", null],
  ])("closes a deck link's player and says so when %s", (_case, next) => {
    const onPlayerOpen = vi.fn();
    const { view } = drawStage(DECK, { onPlayerOpen });
    act(() => deck.props?.onLink?.("https://vimeo.com/76979871"));
    expect(screen.getByRole("button", { name: "Back to the deck" })).toBeTruthy();
    if (next) view.rerender(<Stage state={{ ...DECK, ...next }} deckPage={1} zoomed={false} onToggleZoom={() => {}} onPlayerOpen={onPlayerOpen} />);
    else view.unmount();
    expect(screen.queryByRole("button", { name: "Back to the deck" })).toBeNull();
    expect(onPlayerOpen.mock.calls).toEqual([[true], [false]]);
  });

  it("opens no page a deck links to unless a player plays it, and tells the cockpit why", () => {
    const onLinkRefused = vi.fn();
    const { stage } = drawStage(DECK, { onLinkRefused });
    act(() => deck.props?.onLink?.("https://pages.example.com/pitch/overview"));
    expect(stage.querySelector("iframe, video, .stage-player")).toBeNull();
    expect(stage.textContent).toBe("Orvane");
    expect(onLinkRefused.mock.calls).toEqual([[UNFRAMED_PAGE]]);
  });
});
