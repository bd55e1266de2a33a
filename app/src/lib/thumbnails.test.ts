import { describe, expect, it } from "vitest";
import { item } from "../state/testing/fixtures.ts";
import type { ThumbnailDependencies } from "./thumbnails.ts";
import { loadThumbnails, thumbnailKey, thumbnailKeyBelongsTo, thumbnailKeyFor, thumbnailTargets } from "./thumbnails.ts";

describe("thumbnail keys", () => {
  it("follow the presentation file, the same from a manifest item or from ids", () => {
    const deck = item({ id: "it1", version: "v2" });
    expect(thumbnailKey(deck)).toBe("it1:v2:v2-file:thumb");
    expect(thumbnailKeyFor("it1", "v2", "v2-file")).toBe(thumbnailKey(deck));
  });

  it.each([
    ["item-10:v1:a1:thumb", "item-10", true],
    ["item-10:v1:a1:thumb", "item-1", false],
    ["/home/rep/.local/share/blobs/item-1-v1-a1.thumb.jpg", "item-1", true],
    ["C:\\Users\\rep\\blobs\\item-1-v1-a1.thumb.jpg", "item-1", true],
    ["/data/item-1/blobs/other-v1-a1.thumb.jpg", "item-1", false],
    ["/data/blobs/item-10-v1-a1.thumb.jpg", "item-1", false],
    ["/data/blobs/item-1__v1__a1.thumb.jpg", "item-1", true],
    ["/data/blobs/a__v1__a1.thumb.jpg", "a", true],
    ["/data/blobs/a-b__v1__a1.thumb.jpg", "a", false],
    ["/data/blobs/a_2eb__v1__a1.thumb.jpg", "a.b", true],
    ["/data/blobs/a_2eb__v1__a1.thumb.jpg", "a", false],
  ])("%s belongs to %s: %s", (key, itemId, expected) => {
    expect(thumbnailKeyBelongsTo(key, itemId)).toBe(expected);
  });

  it("targets the thumbnail of each item and skips items without a picture", () => {
    const pictured = item({ id: "a", thumbnail: true });
    expect(thumbnailTargets([pictured, item({ id: "b" })])).toEqual([{ key: thumbnailKey(pictured), artifactId: "a-v1-thumb" }]);
  });
});

describe("loadThumbnails", () => {
  function deps(failing: Set<string> = new Set()) {
    const loaded: [string, string][] = [];
    let inFlight = 0;
    let peak = 0;
    const dependencies: ThumbnailDependencies = {
      async grant(artifactId) {
        if (failing.has(artifactId)) throw new Error("Could not obtain a download link");
        return { url: `https://storage/${artifactId}` };
      },
      async fetchImage(url) {
        inFlight += 1;
        peak = Math.max(peak, inFlight);
        await new Promise((resolve) => setTimeout(resolve, 1));
        inFlight -= 1;
        return new Blob([url]);
      },
      toAddress: () => `blob:${loaded.length}`,
      onLoaded: (key, address) => loaded.push([key, address]),
    };
    return { dependencies, loaded, peak: () => peak };
  }
  const targets = Array.from({ length: 10 }, (_, i) => ({ key: `k${i}`, artifactId: `a${i}` }));

  it("fetches at most four at once and counts only what loaded, silently skipping failures", async () => {
    const { dependencies, loaded, peak } = deps(new Set(["a3"]));
    expect(await loadThumbnails(targets, dependencies)).toBe(9);
    expect(peak()).toBe(4);
    expect(loaded.map(([key]) => key)).not.toContain("k3");
  });

  it("fetches nothing for keys already loaded", async () => {
    const { dependencies, loaded } = deps();
    expect(await loadThumbnails(targets, dependencies, { isLoaded: (key) => key !== "k7" })).toBe(1);
    expect(loaded.map(([key]) => key)).toEqual(["k7"]);
    expect(await loadThumbnails(targets, dependencies, { isLoaded: () => true })).toBe(0);
  });
});
