import { describe, expect, it } from "vitest";
import { downloadFailureSentence } from "./downloadFailure.ts";

describe("what a rep reads about a failed download", () => {
  it.each([
    ["network error: Failed to fetch", "The connection dropped before the file arrived. Check this laptop’s network, then try again."],
    ["network error: Couldn't connect to server", "The connection dropped before the file arrived. Check this laptop’s network, then try again."],
    ["server returned 404", "The library server would not hand over the file. Try again; if it keeps happening, tell the studio."],
    [`checksum mismatch: expected ${"a".repeat(64)}, got ${"b".repeat(64)}`, "What arrived was not the file the studio published, so it was thrown away. Try again; if it keeps happening, tell the studio."],
    ["file system error: No space left on device", "The file could not be saved on this laptop. Make some room on its disk, then try again."],
    ["could not store the file in the browser: QuotaExceededError", "The file could not be saved on this laptop. Make some room on its disk, then try again."],
    ["download cancelled", "The download was stopped before it finished. The next sync starts it again."],
    ["Could not obtain a download link", "Could not obtain a download link"],
    ["curl could not allocate a transfer handle", "This file could not be fetched. Try again; if it keeps happening, tell the studio."],
  ])("says %j as a sentence", (error, sentence) => {
    expect(downloadFailureSentence(error)).toBe(sentence);
  });
});
