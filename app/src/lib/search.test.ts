import { describe, expect, it } from "vitest";
import { item, type ItemShape } from "../state/testing/fixtures.ts";
import { buildSearchIndex, foldForSearch, prepareSearchIndex, searchIndexOf } from "./search.ts";

const found = (index: ReturnType<typeof buildSearchIndex>, query: string) => [...index.matching(foldForSearch(query))].sort();

describe("foldForSearch", () => {
  it.each([
    ["ZURICH Tower", "zurich tower"],
    ["Zürich", "zurich"],
    ["Café LUMIÈRE", "cafe lumiere"],
    ["Straße", "straße"],
  ])("folds %s to %s", (text, folded) => {
    expect(foldForSearch(text)).toBe(folded);
  });
});

describe("the search index", () => {
  const shapes: ItemShape[] = [
    { id: "a", title: "Harbour walkthrough", sectors: ["hospitality"] },
    { id: "b", title: "Atrium flythrough", summary: "Lobby at dusk" },
    { id: "c", title: "Quayside deck" },
  ];

  it("is built once per catalogue, not once per question", () => {
    const items = shapes.map(item);
    const index = searchIndexOf(items);
    expect(searchIndexOf(items)).toBe(index);
    expect(found(index, "through")).toEqual(["a", "b"]);
    expect(searchIndexOf(shapes.map(item))).not.toBe(index);
  });

  it("follows a refresh that changed an item's title, summary or tags, and keeps what it did not change", () => {
    const before = buildSearchIndex(shapes.map(item));
    expect(found(before, "dusk")).toEqual(["b"]);
    const after = buildSearchIndex(
      [
        { id: "a", title: "Harbour walkthrough", sectors: ["aviation"] },
        { id: "b", title: "Atrium flythrough", summary: "Lobby at dawn" },
        { id: "c", title: "Quayside tour" },
      ].map(item),
      before,
    );
    expect(found(after, "dusk")).toEqual([]);
    expect(found(after, "dawn")).toEqual(["b"]);
    expect(found(after, "hospitality")).toEqual([]);
    expect(found(after, "aviation")).toEqual(["a"]);
    expect(found(after, "deck")).toEqual([]);
    expect(found(after, "walkthrough")).toEqual(["a"]);
  });

  it("answers a longer query from the shorter one's answer and still a different one afresh", () => {
    const index = buildSearchIndex(shapes.map(item));
    expect(found(index, "th")).toEqual(["a", "b"]);
    expect(found(index, "thr")).toEqual(["a", "b"]);
    expect(found(index, "fly")).toEqual(["b"]);
    expect(found(index, "flythrough")).toEqual(["b"]);
    expect(found(index, "deck")).toEqual(["c"]);
  });
});

describe("preparing the index ahead", () => {
  it("takes the catalogue in slices, and a query before the last slice finishes it", () => {
    const items = ["a", "b", "c"].map((id) => item({ id, title: `Tower ${id}` }));
    expect(prepareSearchIndex(items, 2)).toBe(false);
    expect([...searchIndexOf(items).matching("tower")].sort()).toEqual(["a", "b", "c"]);
    expect(prepareSearchIndex(items, 2)).toBe(true);
  });
});
