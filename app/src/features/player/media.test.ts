import { describe, expect, it } from "vitest";
import { isSilent, playbackRefusal } from "./media.ts";

describe("playbackRefusal", () => {
  it.each([
    [new DOMException("no gesture", "NotAllowedError"), /until this window is clicked/],
    [new DOMException("codec", "NotSupportedError"), /^This machine cannot play this file\./],
    [new DOMException("load() called", "AbortError"), /^Playback was interrupted\./],
    [new DOMException("other", "NetworkError"), /^This video did not start\./],
    [new Error("plain"), /^This video did not start\./],
    [{ name: 42 }, /^This video did not start\./],
    ["NotAllowedError", /^This video did not start\./],
    [undefined, /^This video did not start\./],
  ])("%s", (cause, sentence) => {
    expect(playbackRefusal(cause)).toMatch(sentence);
  });
});

describe("isSilent", () => {
  it.each([
    [{ muted: false, volume: 1 }, false],
    [{ muted: true, volume: 1 }, true],
    [{ muted: false, volume: 0 }, true],
    [{ muted: false, volume: 0.01 }, false],
  ])("%o → %s", (video, silent) => {
    expect(isSilent(video)).toBe(silent);
  });
});
