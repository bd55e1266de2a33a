import { describe, expect, it } from "vitest";
import { describeConversion } from "./conversion.ts";

describe("describeConversion", () => {
  it.each([
    { kind: "video", sourceFilename: "tour.mov", missing: [], line: "tour.mov → the 1080p proxy and the thumbnail" },
    { kind: "deck", sourceFilename: "pitch.pptx", missing: [], line: "pitch.pptx → the PDF rendition" },
    { kind: "image", sourceFilename: null, missing: [], line: "→ the thumbnail" },
    { kind: "video", sourceFilename: "a.mp4", missing: ["poster", "proxy", "sidecar"], line: "a.mp4 → the poster, the 1080p proxy and the sidecar" },
    { kind: "hologram", sourceFilename: "x", missing: [], line: "x → what reps cannot play yet" },
    { kind: "constructor", sourceFilename: "x", missing: ["source"], line: "x → the master" },
  ])("$line", ({ line, ...entry }) => {
    expect(describeConversion(entry)).toBe(line);
  });
});
