import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { classifyLink, EMBEDDED_PLAYER_ORIGINS, FILE_PATTERN, linkTargets, startSeconds, type LinkAnnotation, type LinkViewport, type PlayableLink } from "./links.ts";

/** A 200 × 100 page at scale 1: PDF's y axis runs upwards from the bottom edge. */
const viewport: LinkViewport = {
  width: 200,
  height: 100,
  convertToViewportRectangle: ([x1, y1, x2, y2]) => [x1!, 100 - y1!, x2!, 100 - y2!],
};

const link = (rect: LinkAnnotation["rect"], extra: Partial<LinkAnnotation> = {}): LinkAnnotation => ({
  subtype: "Link",
  url: "https://example.com/",
  rect,
  ...extra,
});

describe("linkTargets", () => {
  it.each<[string, LinkAnnotation, object | null]>([
    ["a link becomes fractions of the page", link([20, 70, 60, 90]), { left: 0.1, top: 0.1, width: 0.2, height: 0.2 }],
    ["corners given the other way round give the same area", link([60, 90, 20, 70]), { left: 0.1, top: 0.1, width: 0.2, height: 0.2 }],
    ["no subtype still counts", link([20, 70, 60, 90], { subtype: undefined }), { left: 0.1, top: 0.1, width: 0.2, height: 0.2 }],
    ["wider than the page is clamped to the page", link([-50, 0, 400, 100]), { left: 0, top: 0, width: 1, height: 1 }],
    ["another subtype is skipped", link([20, 70, 60, 90], { subtype: "Widget" }), null],
    ["no address is skipped", link([20, 70, 60, 90], { url: null }), null],
    ["an empty address is skipped", link([20, 70, 60, 90], { url: "" }), null],
    ["no rectangle is skipped", link(null), null],
    ["three numbers are skipped", link([1, 2, 3]), null],
    ["a half-unit-high link is dropped", link([20, 70, 60, 70.5]), null],
    ["a non-finite corner is dropped", link([20, 70, Infinity, 90]), null],
  ])("%s", (_case, annotation, area) => {
    const areas = linkTargets([annotation], viewport);
    if (area === null) expect(areas).toEqual([]);
    else expect(areas).toEqual([{ url: "https://example.com/", ...area }]);
  });

  it("keeps the annotations' order and loses only the link whose conversion fails", () => {
    const fragile: LinkViewport = {
      ...viewport,
      convertToViewportRectangle: (rect) => {
        if (rect[0] === 13) throw new Error("bad matrix");
        return viewport.convertToViewportRectangle(rect);
      },
    };
    const areas = linkTargets(
      [link([0, 0, 10, 10], { url: "a" }), link([13, 0, 20, 10], { url: "b" }), link([30, 0, 40, 10], { url: "c" })],
      fragile,
    );
    expect(areas.map((area) => area.url)).toEqual(["a", "c"]);
  });

  it("gives nothing on a page of no size", () => {
    expect(linkTargets([link([20, 70, 60, 90])], { ...viewport, width: 0 })).toEqual([]);
  });
});

describe("classifyLink", () => {
  const youtube = (id: string, start = "") => `https://www.youtube.com/embed/${id}?autoplay=1&rel=0&modestbranding=1${start}`;
  it.each<[string, string, PlayableLink]>([
    ["a watch link with a start", "https://www.youtube.com/watch?v=abc123&t=1m30s", { kind: "embed", src: youtube("abc123", "&start=90"), label: "YouTube" }],
    ["a short link with t=42", "https://youtu.be/xyz?t=42", { kind: "embed", src: youtube("xyz", "&start=42"), label: "YouTube" }],
    ["a short link with t=0 has no start", "https://youtu.be/xyz?t=0", { kind: "embed", src: youtube("xyz"), label: "YouTube" }],
    ["start is read when there is no t", "https://m.youtube.com/shorts/s1?start=7", { kind: "embed", src: youtube("s1", "&start=7"), label: "YouTube" }],
    ["a no-cookie embed", "https://www.youtube-nocookie.com/embed/e9/extra", { kind: "embed", src: youtube("e9"), label: "YouTube" }],
    ["a music watch link", " https://music.youtube.com/watch?v=m1 ", { kind: "embed", src: youtube("m1"), label: "YouTube" }],
    ["an id that tries to leave its path is encoded", "https://youtube.com/watch?v=a/../b?x", { kind: "embed", src: youtube("a%2F..%2Fb%3Fx"), label: "YouTube" }],
    ["a channel page is not framed", "https://www.youtube.com/@orvane", { kind: "page", url: "https://www.youtube.com/@orvane", label: "youtube.com" }],
    ["a Vimeo video", "https://vimeo.com/channels/staff/123456", { kind: "embed", src: "https://player.vimeo.com/video/123456?autoplay=1", label: "Vimeo" }],
    ["a Vimeo showcase without digits is not framed", "https://vimeo.com/showcase/intro", { kind: "page", url: "https://vimeo.com/showcase/intro", label: "vimeo.com" }],
    ["a Drive file", "https://drive.google.com/file/d/F1le/view?usp=sharing", { kind: "embed", src: "https://drive.google.com/file/d/F1le/preview", label: "Google Drive" }],
    ["a Drive folder is not framed", "https://drive.google.com/drive/folders/abc", { kind: "page", url: "https://drive.google.com/drive/folders/abc", label: "drive.google.com" }],
    ["an upper-case MP4 is a file", "https://cdn.example.com/Demo.MP4", { kind: "file", src: "https://cdn.example.com/Demo.MP4", label: "cdn.example.com" }],
    ["a file with a query after the extension", "https://www.example.com/a.webm?sig=1", { kind: "file", src: "https://www.example.com/a.webm?sig=1", label: "example.com" }],
    ["an X post", "https://twitter.com/orvane/status/1", { kind: "page", url: "https://twitter.com/orvane/status/1", label: "X" }],
    ["any other page", "https://pages.example.com/offer", { kind: "page", url: "https://pages.example.com/offer", label: "pages.example.com" }],
    ["a plain http page", "http://intranet.example.com/", { kind: "page", url: "http://intranet.example.com/", label: "intranet.example.com" }],
    ["a telephone link", "tel:+15551234", { kind: "external", url: "tel:+15551234", label: "Link" }],
    ["a mail link", "mailto:sales@example.com", { kind: "external", url: "mailto:sales@example.com", label: "Link" }],
    ["a script address is never framed", "javascript:alert(1)", { kind: "external", url: "javascript:alert(1)", label: "Link" }],
    ["a phrase that is no address", "see appendix", { kind: "external", url: "see appendix", label: "Link" }],
  ])("%s", (_case, raw, expected) => {
    expect(classifyLink(raw)).toEqual(expected);
  });

  it("frames only from the origins the shell's content policy admits", () => {
    const header = readFileSync(new URL("../../../../shell/src/core/embedded_players.hpp", import.meta.url), "utf8");
    expect([...header.matchAll(/"(https:\/\/[^"]+)"/g)].map((match) => match[1])).toEqual([...EMBEDDED_PLAYER_ORIGINS]);
    for (const raw of ["https://youtu.be/xyz", "https://vimeo.com/1", "https://drive.google.com/file/d/F/view"]) {
      const link = classifyLink(raw);
      expect(link.kind === "embed" && EMBEDDED_PLAYER_ORIGINS.some((origin) => link.src.startsWith(`${origin}/`))).toBe(true);
    }
  });

  it("tests the file pattern on the path alone", () => {
    expect(FILE_PATTERN.test("/clip.mov")).toBe(true);
    expect(FILE_PATTERN.test("/clip.mov.html")).toBe(false);
  });
});

describe("startSeconds", () => {
  it.each<[string | null | undefined, number | null]>([
    ["1h2m3s", 3723],
    ["1m30s", 90],
    ["90", 90],
    [" 42s ", 42],
    ["2m", null],
    ["1h", null],
    ["0s", null],
    ["", null],
    [null, null],
    [undefined, null],
    ["abc", null],
    ["1m-3s", null],
  ])("%j is %s", (value, expected) => {
    expect(startSeconds(value)).toBe(expected);
  });
});
