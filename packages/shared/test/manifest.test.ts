import { describe, expect, it } from "vitest";
import {
  applyManifestDelta,
  buildCatalogManifest,
  contentHash,
  nominalRuntimeMs,
  pickPresentationArtifact,
  pickThumbnailArtifact,
  toManifestItem,
  type ItemKind,
  type ManifestDelta,
} from "../src/index.ts";
import { artifact, libraryItem } from "./factories.ts";

const source = artifact("source", { id: "src", sizeBytes: 5000, durationMs: 90_000 });
const proxy = artifact("proxy", { id: "proxy", sizeBytes: 2000 });
const proxy2 = artifact("proxy", { id: "proxy-2" });
const rendition = artifact("rendition", { id: "pdf", pageCount: 30 });
const thumbnail = artifact("thumbnail", { id: "thumb", sizeBytes: 10 });
const poster = artifact("poster", { id: "poster", sizeBytes: 20 });

describe("artifact selection", () => {
  it.each<[ItemKind, typeof source[], string | null]>([
    ["video", [source, proxy], "proxy"],
    ["video", [source], "src"],
    ["video", [proxy, proxy2], "proxy"],
    ["video", [thumbnail], null],
    ["deck", [source], "src"],
    ["deck", [source, rendition], "pdf"],
    ["image", [rendition, source], "src"],
    ["image", [thumbnail], null],
  ])("a %s with %j is presented from %j", (kind, artifacts, id) => {
    expect(pickPresentationArtifact(kind, artifacts)?.id ?? null).toBe(id);
  });

  it.each([
    [[source, poster, thumbnail], "thumb"],
    [[poster, source], "poster"],
    [[source], null],
    [null, null],
  ])("the grid image of %j is %j", (artifacts, id) => expect(pickThumbnailArtifact(artifacts)?.id ?? null).toBe(id));
});

describe("nominal running time", () => {
  it.each<[ItemKind, number | null, number | null, number]>([
    ["video", 95_000, null, 95_000],
    ["video", null, null, 180_000],
    ["video", 0, null, 180_000],
    ["video", Number.NaN, null, 180_000],
    ["deck", 99_000, 30, 600_000],
    ["deck", null, 20, 600_000],
    ["deck", null, 2, 60_000],
    ["deck", null, null, 360_000],
    ["deck", null, -3, 360_000],
    ["image", 5000, 4, 60_000],
  ])("a %s of %s ms and %s pages runs %i ms", (kind, duration, pages, runtime) => {
    expect(nominalRuntimeMs(kind, duration, pages)).toBe(runtime);
  });
});

describe("projection", () => {
  it("copies the item and its current version and counts the grid image in the payload", () => {
    const item = libraryItem("video", [source, proxy, poster]);
    expect(toManifestItem(item)).toMatchObject({
      itemId: "item-1",
      currentVersionId: "version-1",
      versionNo: 1,
      changelog: "First cut",
      artifacts: [source, proxy, poster],
      presentationArtifactId: "proxy",
      payloadBytes: 2020,
      runtimeMs: 90_000,
    });
  });

  it.each([
    ["no grid image", [proxy], 2000, 180_000],
    ["a proxy with its own duration", [source, { ...proxy, durationMs: 30_000 }], 2000, 30_000],
  ])("with %s", (_label, artifacts, payload, runtime) => {
    expect(toManifestItem(libraryItem("video", artifacts))).toMatchObject({ payloadBytes: payload, runtimeMs: runtime });
  });

  it("leaves out items that have no version or nothing to play", () => {
    expect(toManifestItem(libraryItem("video", [source], { currentVersion: null }))).toBeNull();
    expect(toManifestItem(libraryItem("image", [thumbnail]))).toBeNull();
  });
});

describe("building the manifest", () => {
  const removal = { itemId: "gone", title: "Old reel", purgedAt: "2026-01-01T00:00:00.000Z" };
  const library = [
    libraryItem("video", [source, proxy], { id: "a" }),
    libraryItem("video", [source], { id: "draft", status: "draft" }),
    libraryItem("video", [source], { id: "no-version", currentVersion: null }),
    libraryItem("image", [thumbnail], { id: "unplayable" }),
    libraryItem("deck", [rendition], { id: "b" }),
  ];

  it("keeps published, presentable items in order and passes removals through", () => {
    const built = buildCatalogManifest("ws", 4, library, "2026-03-02T00:00:00.000Z", [removal]);
    expect(built.items.map((item) => item.itemId)).toEqual(["a", "b"]);
    expect(built).toMatchObject({ revision: 4, workspaceId: "ws", generatedAt: "2026-03-02T00:00:00.000Z" });
    expect(built.removed).toEqual([removal]);
    expect(built.contentHash).toMatch(/^[0-9a-f]{64}$/);
    expect(buildCatalogManifest("ws", 4, library).removed).toEqual([]);
  });

  it("hashes only what a rep can see", () => {
    const first = buildCatalogManifest("ws", 4, library, "2026-03-02T00:00:00.000Z", [removal]);
    const later = buildCatalogManifest("other-ws", 9, library, "2026-04-02T00:00:00.000Z", [removal]);
    expect(later.contentHash).toBe(first.contentHash);

    const retitled = buildCatalogManifest("ws", 4, [{ ...library[0]!, title: "Harbour tour II" }, ...library.slice(1)]);
    expect(retitled.contentHash).not.toBe(first.contentHash);
    expect(buildCatalogManifest("ws", 4, library).contentHash).not.toBe(first.contentHash);
  });

  it("does not depend on the order of keys inside a record", () => {
    const item = toManifestItem(libraryItem("video", [proxy]))!;
    const reordered = Object.fromEntries(Object.entries(item).reverse()) as typeof item;
    expect(contentHash([reordered])).toBe(contentHash([item]));
    expect(contentHash([{ ...item, title: "Café ☕ 🎬" }])).not.toBe(contentHash([{ ...item, title: "Cafe ☕ 🎬" }]));
  });
});

describe("applying a delta", () => {
  const listed = (id: string, title = id) => libraryItem("video", [source], { id, title });
  const held = buildCatalogManifest("ws", 4, ["a", "b", "c", "d"].map((id) => listed(id)));
  const after = buildCatalogManifest("ws", 6, [listed("a", "A again"), listed("c"), listed("e"), listed("d")]);
  const delta: ManifestDelta = {
    since: 4,
    revision: 6,
    generatedAt: after.generatedAt,
    workspaceId: "ws",
    contentHash: after.contentHash,
    itemCount: 4,
    removedCount: 0,
    changed: [
      { at: 0, item: after.items[0]! },
      { at: 2, item: after.items[2]! },
    ],
    unlisted: ["b", "never-held"],
    removed: [],
  };

  it("puts changed and added items in their places among the unchanged ones", () => {
    expect(applyManifestDelta(held, delta)).toEqual(after);
  });

  it.each<[string, Partial<ManifestDelta>]>([
    ["two items in one place", { changed: [delta.changed[0]!, { ...delta.changed[1]!, at: 0 }] }],
    ["a place past the end", { changed: [delta.changed[0]!, { ...delta.changed[1]!, at: 4 }] }],
    ["a removal the held catalogue lacks", { removedCount: 1 }],
  ])("refuses a delta with %s", (_case, change) => {
    expect(applyManifestDelta(held, { ...delta, ...change })).toBeNull();
  });
});
