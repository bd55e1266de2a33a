// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeMedia, mediaOf, nextMediaStartsWith, type FakeMedia } from "./fake-media.ts";
import type { StageVideoCommand, StageVideoReport } from "@orvane/shared";
import { StageVideo, type StageVideoProps } from "./StageVideo.tsx";

let restoreMedia: () => void;
beforeEach(() => {
  restoreMedia = installFakeMedia();
});
afterEach(() => {
  cleanup();
  restoreMedia();
});

const NOT_ALLOWED = /^The browser will not start a video with sound until this window is clicked\./;

function renderVideo(props: Partial<StageVideoProps> = {}) {
  const onAssetError = vi.fn();
  const view = render(<StageVideo url="asset://localhost/tour.mp4" cueInMs={null} onAssetError={onAssetError} {...props} />);
  const video = () => view.container.querySelector("video")!;
  return { ...view, video, media: () => mediaOf(video()), onAssetError };
}

/** Lets the component's handling of a settled `play()` run. */
const settle = () => act(async () => {});

describe("StageVideo", () => {
  it("fills its area with a bare inline video that loads the whole file", () => {
    const { video } = renderVideo();
    expect(video().getAttribute("src")).toBe("asset://localhost/tour.mp4");
    expect(video().getAttribute("preload")).toBe("auto");
    expect(video().hasAttribute("playsinline")).toBe(true);
    expect(video().hasAttribute("controls")).toBe(false);
  });

  it("waits for the metadata, then seeks to the cue point and plays", async () => {
    const { media } = renderVideo({ cueInMs: 12_500 });
    await settle();
    expect(media().calls).toEqual([]);
    expect(screen.getByRole("button", { name: "Play" }).textContent).toBe("▶ Play");
    expect(screen.getByRole("button", { name: "Mute" })).toBeTruthy();
    expect(screen.queryByRole("slider")).toBeNull();

    act(() => media().loadMetadata(95));
    await settle();
    expect(media().calls).toEqual(["seek 12.5", "play"]);
    expect(screen.getByRole("button", { name: "Pause" }).textContent).toBe("❙❙ Pause");
    expect(screen.getByRole("slider", { name: "Seek through this video" })).toBeTruthy();
  });

  it.each([
    ["no cue point", null],
    ["a cue point of 0", 0],
  ])("starts from the top with %s", async (_, cueInMs) => {
    const { media } = renderVideo({ cueInMs });
    act(() => media().loadMetadata(10));
    await settle();
    expect(media().calls).toEqual(["play"]);
  });

  it.each<[string, (play: FakeMedia["play"]) => void, RegExp]>([
    ["a refused promise", (play) => play.mockRejectedValueOnce(new DOMException("needs a gesture", "NotAllowedError")), NOT_ALLOWED],
    [
      "a throw",
      (play) =>
        play.mockImplementationOnce(() => {
          throw new DOMException("no codec", "NotSupportedError");
        }),
      /^This machine cannot play this file\./,
    ],
  ])("explains a start refused by %s, and one click on the area starts it and clears the sentence", async (_, refuse, sentence) => {
    const { media, container } = renderVideo();
    refuse(media().play);
    act(() => media().loadMetadata(30));
    await settle();
    expect(screen.getByRole("status").textContent).toMatch(sentence);
    expect(screen.getByRole("button", { name: "Play" })).toBeTruthy();

    fireEvent.click(container.querySelector(".stage-video")!);
    await settle();
    expect(media().calls).toEqual(["play", "play"]);
    expect(screen.queryByRole("status")).toBeNull();
    expect(screen.getByRole("button", { name: "Pause" })).toBeTruthy();
  });

  it("takes a click on the area as play and pause, while the controls keep their presses to themselves", async () => {
    const { media, container } = renderVideo();
    act(() => media().loadMetadata(30));
    await settle();

    fireEvent.click(container.querySelector(".stage-video")!);
    expect(media().calls).toEqual(["play", "pause"]);

    const play = screen.getByRole("button", { name: "Play" });
    fireEvent.pointerDown(play);
    fireEvent.click(play);
    await settle();
    expect(media().calls).toEqual(["play", "pause", "play"]);
    fireEvent.click(screen.getByRole("button", { name: "Pause" }));
    fireEvent.click(screen.getByRole("button", { name: "Mute" }));
    fireEvent.change(screen.getByRole("slider"), { target: { value: "4" } });
    expect(media().calls).toEqual(["play", "pause", "play", "pause", "seek 4"]);
  });

  it.each([
    ["muted", { volume: 1, muted: true }],
    ["at volume 0 but not muted", { volume: 0, muted: false }],
  ])("offers to turn the sound on when %s, and turning it on makes it audible", (_, sound) => {
    nextMediaStartsWith(sound);
    const { video } = renderVideo();
    const unmute = screen.getByRole("button", { name: "Turn the sound on" });
    expect(unmute.textContent).toBe("Unmute");
    expect(unmute.getAttribute("aria-pressed")).toBe("true");

    fireEvent.click(unmute);
    expect(video().muted).toBe(false);
    expect(video().volume).toBeGreaterThan(0);
    const mute = screen.getByRole("button", { name: "Mute" });
    expect(mute.getAttribute("aria-pressed")).toBe("false");

    fireEvent.click(mute);
    expect(video().muted).toBe(true);
    expect(screen.getByRole("button", { name: "Turn the sound on" })).toBeTruthy();
  });

  it("moves the bar in whole seconds with the element, and a drag seeks without moving it ahead of the picture", async () => {
    const { media } = renderVideo();
    act(() => media().loadMetadata(92.9));
    await settle();
    act(() => media().advanceTo(61.7));
    const bar = screen.getByRole("slider", { name: "Seek through this video" }) as HTMLInputElement;
    expect(bar.value).toBe("61");
    expect(bar.step).toBe("1");
    expect(bar.title).toBe("Scrub through this video — 1:01 of 1:32");
    expect(screen.getByText("1:01 / 1:32")).toBeTruthy();
    expect(bar.style.background).toContain("66.4");

    fireEvent.change(bar, { target: { value: "80" } });
    expect(media().calls.at(-1)).toBe("seek 80");
    expect(media().calls).not.toContain("pause");
    expect(bar.value).toBe("61");
    act(() => media().fire("seeked"));
    expect(bar.value).toBe("80");
  });

  it("reports an unreadable file, and clears the report once a frame loads", () => {
    const { media, onAssetError } = renderVideo();
    act(() => media().fire("error"));
    expect(onAssetError).toHaveBeenLastCalledWith("The video could not be read from this laptop.");
    act(() => media().fire("loadeddata"));
    expect(onAssetError).toHaveBeenLastCalledWith(null);
  });

  it("starts each new video afresh and drops the previous one's pending start", async () => {
    const { media, rerender } = renderVideo({ url: "asset://localhost/a.mp4" });
    media().play.mockRejectedValueOnce(new DOMException("needs a gesture", "NotAllowedError"));
    act(() => media().loadMetadata(30));
    await settle();
    expect(screen.getByRole("status")).toBeTruthy();

    rerender(<StageVideo url="asset://localhost/b.mp4" cueInMs={null} />);
    expect(screen.queryByRole("status")).toBeNull();
    expect(screen.queryByRole("slider")).toBeNull();

    const { media: pending, rerender: again } = renderVideo({ url: "asset://localhost/c.mp4" });
    const stale = pending();
    again(<StageVideo url="asset://localhost/c.mp4" cueInMs={4000} />);
    act(() => stale.loadMetadata(30));
    await settle();
    expect(stale.calls).toEqual([]);
  });

  it("driven from the cockpit: obeys its commands, reports what the element does, and draws no refusal", async () => {
    const handlers = new Set<(command: StageVideoCommand) => void>();
    const reports: StageVideoReport[] = [];
    const remote = {
      commands: (handler: (command: StageVideoCommand) => void) => {
        handlers.add(handler);
        return () => handlers.delete(handler);
      },
      onReport: (report: StageVideoReport | null) => {
        if (report) reports.push(report);
      },
    };
    const send = (command: StageVideoCommand) => act(() => handlers.forEach((handler) => handler(command)));
    const { media } = renderVideo({ remote });
    media().play.mockRejectedValueOnce(new DOMException("needs a gesture", "NotAllowedError"));
    act(() => media().loadMetadata(60));
    await settle();
    expect(screen.queryByRole("status")).toBeNull();
    expect(reports.at(-1)).toMatchObject({ playing: false, refusal: "NotAllowedError", lengthSeconds: 60 });

    const url = "asset://localhost/tour.mp4";
    send({ action: "play", url });
    await settle();
    send({ action: "seek", url, seconds: 42 });
    send({ action: "mute", url });
    await settle();
    send({ action: "pause", url });
    await settle();
    expect(media().calls).toEqual(["play", "play", "seek 42", "pause"]);
    expect(reports.at(-1)).toMatchObject({ playing: false, silent: true, refusal: null });
  });
});
