// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fullscreenRefusal, remoteFileRefusal } from "./media.ts";
import { FULLSCREEN_SETTLE_MS, StagePlayer } from "./StagePlayer.tsx";

const PLAYER = "https://vimeo.com/76979871";
const CLIP = "https://media.example.com/clips/tour.mp4";

// jsdom has no fullscreen at all; this one behaves like a web view's, with the answer to a
// request left to each test.
let fullscreenElement: Element | null;
let answer: (element: Element) => Promise<void>;
const exitFullscreen = vi.fn(async () => {
  fullscreenElement = null;
  document.dispatchEvent(new Event("fullscreenchange"));
});

function enterFullscreen(element: Element): void {
  fullscreenElement = element;
  document.dispatchEvent(new Event("fullscreenchange"));
}

beforeEach(() => {
  fullscreenElement = null;
  answer = () => new Promise(() => {});
  Object.defineProperties(document, {
    fullscreenEnabled: { value: true, configurable: true },
    fullscreenElement: { get: () => fullscreenElement, configurable: true },
    exitFullscreen: { value: exitFullscreen, configurable: true },
  });
  Object.defineProperty(HTMLElement.prototype, "requestFullscreen", {
    configurable: true,
    value(this: HTMLElement) {
      return answer(this);
    },
  });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  exitFullscreen.mockClear();
  for (const name of ["fullscreenEnabled", "fullscreenElement", "exitFullscreen"]) Reflect.deleteProperty(document, name);
  Reflect.deleteProperty(HTMLElement.prototype, "requestFullscreen");
});

function renderPlayer(url = PLAYER) {
  const onClose = vi.fn();
  const view = render(<StagePlayer url={url} onClose={onClose} />);
  return { ...view, onClose, player: view.container.firstElementChild as HTMLElement };
}

const escape = () => fireEvent.keyDown(window, { key: "Escape" });
const fullscreenButton = () => screen.getByRole("button", { name: /full screen|fill the window/i });

describe("StagePlayer content", () => {
  it("frames a player in a sandbox with the embedding permissions, naming it only by its label", () => {
    const { container } = renderPlayer(PLAYER);
    const frame = screen.getByTitle("Vimeo player");
    expect(frame.getAttribute("src")).toBe("https://player.vimeo.com/video/76979871?autoplay=1");
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts allow-same-origin");
    expect(frame.getAttribute("allow")).toBe("autoplay; fullscreen; encrypted-media; picture-in-picture");
    expect(frame.hasAttribute("allowfullscreen")).toBe(true);
    expect(frame.getAttribute("referrerpolicy")).toBe("strict-origin-when-cross-origin");
    expect(container.textContent).not.toContain("76979871");
  });

  it("plays a linked file with the web view's own controls, and explains a file that fails", () => {
    const { container, rerender, onClose } = renderPlayer(CLIP);
    const video = container.querySelector("video")!;
    expect(video.getAttribute("src")).toBe(CLIP);
    expect(video.hasAttribute("controls")).toBe(true);
    expect(video.autoplay).toBe(true);

    fireEvent.error(video);
    expect(container.querySelector("video")).toBeNull();
    expect(screen.getByText(remoteFileRefusal())).toBeTruthy();
    expect(container.querySelector(".stage-player__badge")?.textContent).toBe("media.example.com");
    expect(container.textContent).not.toContain("tour.mp4");

    rerender(<StagePlayer url="https://media.example.com/clips/next.webm" onClose={onClose} />);
    expect(container.querySelector("video")?.getAttribute("src")).toBe("https://media.example.com/clips/next.webm");
  });

  it.each<[string, (video: HTMLVideoElement) => void, string]>([
    [
      "the content policy refused it",
      () => {
        const violation = new Event("securitypolicyviolation") as Event & { blockedURI: string };
        violation.blockedURI = "https://media.example.com";
        document.dispatchEvent(violation);
      },
      "This app does not load video from media.example.com, so the file was never requested. Bring it into the catalogue and it will play from here.",
    ],
    [
      "the network failed",
      (video) => {
        Object.defineProperty(video, "error", { value: { code: 2 } });
        fireEvent.error(video);
      },
      "The connection to media.example.com failed while fetching this file. Check this laptop's network, or bring it into the catalogue and it will play from here.",
    ],
    [
      "the format could not be decoded",
      (video) => {
        Object.defineProperty(video, "error", { value: { code: 3 } });
        fireEvent.error(video);
      },
      "This machine cannot play this file's format. Bring it into the catalogue and it will play from here.",
    ],
  ])("says so when %s", (_case, fail, sentence) => {
    const { container } = renderPlayer(CLIP);
    act(() => fail(container.querySelector("video")!));
    expect(screen.getByText(sentence)).toBeTruthy();
  });

  it.each(["tel:+441632960000", "mailto:buyer@example.com", "see the appendix"])("names %s and loads nothing", (url) => {
    const { container } = renderPlayer(url);
    expect(container.querySelector("iframe, video")).toBeNull();
    expect(screen.getByText("This link is not a web address, so there is nothing to show on the Stage.")).toBeTruthy();
    expect(container.textContent).not.toContain(url);
  });

  it.each(["Back to the deck", "Back to deck"])("closes from “%s”", (name) => {
    const { onClose } = renderPlayer();
    fireEvent.click(screen.getByRole("button", { name }));
    expect(onClose).toHaveBeenCalledOnce();
  });

  it("offers no fullscreen button where the web view has no fullscreen", () => {
    Object.defineProperty(document, "fullscreenEnabled", { value: false, configurable: true });
    renderPlayer();
    expect(screen.queryByRole("button", { name: /full screen/i })).toBeNull();
  });
});

describe("StagePlayer fullscreen", () => {
  it.each<[string, (element: Element) => Promise<void>, string]>([
    ["granted", async (element) => enterFullscreen(element), "Exit full screen"],
    ["refused", () => Promise.reject(new TypeError("not allowed")), "Fill the window"],
    [
      "refused at once",
      () => {
        throw new TypeError("not allowed");
      },
      "Fill the window",
    ],
  ])("a request %s settles the button at once", async (_, reply, label) => {
    answer = reply;
    renderPlayer();
    fireEvent.click(fullscreenButton());
    await act(async () => {});
    expect(fullscreenButton().textContent).toBe(label);
  });

  it.each([
    ["counts as refused when nothing became fullscreen", false, "Fill the window"],
    ["counts as granted when the player became fullscreen", true, "Exit full screen"],
  ])("an unanswered request %s after 700 ms", async (_, honoured, label) => {
    vi.useFakeTimers();
    const { player } = renderPlayer();
    fireEvent.click(fullscreenButton());
    if (honoured) fullscreenElement = player;
    act(() => vi.advanceTimersByTime(FULLSCREEN_SETTLE_MS - 1));
    expect(fullscreenButton().textContent).toBe("Full screen");
    expect(screen.queryByRole("status")).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(fullscreenButton().textContent).toBe(label);
    expect(screen.queryByText(fullscreenRefusal()) !== null).toBe(!honoured);
  });

  it("ignores an answer that comes after the request was settled as refused", async () => {
    vi.useFakeTimers();
    let grant = () => {};
    answer = () => new Promise((resolve) => (grant = resolve));
    renderPlayer();
    fireEvent.click(fullscreenButton());
    act(() => vi.advanceTimersByTime(FULLSCREEN_SETTLE_MS));
    await act(async () => grant());
    expect(fullscreenButton().textContent).toBe("Fill the window");
  });

  it("after a refusal fills the window instead, and Escape steps back out one layer at a time", async () => {
    answer = () => Promise.reject(new TypeError("not allowed"));
    const requested = vi.spyOn(HTMLElement.prototype, "requestFullscreen");
    const { container, onClose } = renderPlayer();
    fireEvent.click(fullscreenButton());
    await act(async () => {});
    expect(screen.getByRole("status").textContent).toBe(fullscreenRefusal());

    fireEvent.click(screen.getByRole("button", { name: "Fill the window" }));
    expect(requested).toHaveBeenCalledOnce();
    expect(container.querySelector(".stage-player--filling")).not.toBeNull();
    expect(screen.queryByRole("button", { name: "Back to deck" })).toBeNull();
    expect(screen.queryByRole("status")).toBeNull();

    escape();
    expect(screen.getByRole("button", { name: "Back to deck" })).toBeTruthy();
    expect(container.querySelector(".stage-player--filling")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    escape();
    expect(onClose).toHaveBeenCalledOnce();
  });

  it("leaves Escape to the web view while fullscreen, and leaves fullscreen when it closes", async () => {
    answer = async (element) => enterFullscreen(element);
    const { onClose, unmount } = renderPlayer();
    fireEvent.click(fullscreenButton());
    await act(async () => {});
    escape();
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole("button", { name: "Exit full screen" }));
    await act(async () => {});
    expect(exitFullscreen).toHaveBeenCalledOnce();
    expect(fullscreenButton().textContent).toBe("Full screen");

    act(() => enterFullscreen(document.querySelector("iframe")!));
    unmount();
    expect(exitFullscreen).toHaveBeenCalledTimes(2);
  });

  it("leaves a window that was fullscreen before the player opened as it was", () => {
    const { unmount } = renderPlayer();
    act(() => enterFullscreen(document.documentElement));
    unmount();
    expect(exitFullscreen).not.toHaveBeenCalled();
  });

  it("ignores keys other than Escape", () => {
    const { onClose } = renderPlayer();
    fireEvent.keyDown(window, { key: "ArrowRight" });
    fireEvent.keyDown(window, { key: "Enter" });
    expect(onClose).not.toHaveBeenCalled();
  });
});
