import { NO_MEASUREMENTS } from "@orvane/shared";
import { describe, expect, it } from "vitest";
import { uploadNotice } from "./wording.ts";

const NOTHING_TO_DO = "Nothing needs converting: this file is already what a rep reads, so it is in the library now.";
const pdf = { name: "Deck.PDF", type: "" };
const pptx = { name: "Pitch.pptx", type: "application/vnd.openxmlformats-officedocument.presentationml.presentation" };
const film = { name: "reel.mov", type: "video/quicktime" };

describe("uploadNotice", () => {
  it.each([
    ["a PDF deck with its pages", "deck", pdf, { ...NO_MEASUREMENTS, pageCount: 3 }, `Uploaded as a deck (3 pages). ${NOTHING_TO_DO}`],
    ["a PDF known only by its type", "deck", { name: "deck", type: "application/pdf" }, { ...NO_MEASUREMENTS, pageCount: 1 }, `Uploaded as a deck (1 page). ${NOTHING_TO_DO}`],
    ["a PowerPoint deck, unmeasured", "deck", pptx, NO_MEASUREMENTS, "Uploaded as a deck. The server is turning it into a PDF — it appears in the library when that is done."],
    ["a six-minute film", "video", film, { durationMs: 360_000, width: 1920, height: 1080, pageCount: null },
      "Uploaded as a video (6:00 · 1920×1080). The server is encoding the 1080p version reps stream — it appears in the library when that is done."],
    ["a film whose length could not be read", "video", film, { durationMs: null, width: 1920, height: 1080, pageCount: null },
      "Uploaded as a video (1920×1080). The server is encoding the 1080p version reps stream — it appears in the library when that is done."],
  ] as const)("%s", (_case, kind, file, measured, notice) => {
    expect(uploadNotice(kind, file, measured)).toBe(notice);
  });
});
