import { describe, expect, it } from "vitest";
import { extensionOf, kindForFile, kindForMime } from "../src/index.ts";

describe("file kind", () => {
  it.each([
    ["C:\\Users\\rep\\Downloads\\Tour.MP4", ".mp4"],
    ["/home/rep/archive.tar.gz", ".gz"],
    ["folder.v2/README", ""],
    [".hidden", ""],
    ["name.", "."],
    ["", ""],
  ])("the extension of %j is %j", (name, extension) => expect(extensionOf(name)).toBe(extension));

  it.each([
    ["Video/MP4; codecs=avc1", "video"],
    ["image/heic", "image"],
    ["application/vnd.openxmlformats-officedocument.presentationml.presentation", "deck"],
    ["application/pdf", "deck"],
    ["application/vnd.apple.keynote", "deck"],
    ["application/zip", null],
    ["", null],
    [undefined, null],
  ])("the MIME type %j implies %j", (mime, kind) => expect(kindForMime(mime)).toBe(kind));

  it.each([
    ["demo.key", "", "deck"],
    ["clip.bin", "video/mp4", "video"],
    ["notes.txt", "text/plain", null],
    ["photo.jpg", "video/mp4", "image"],
    ["odd.constructor", undefined, null],
    ["name.", "image/png", "image"],
  ])("%j with %j makes %j", (name, mime, kind) => expect(kindForFile(name, mime)).toBe(kind));
});
