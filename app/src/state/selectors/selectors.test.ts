import type { LocalLibraryState } from "@orvane/shared";
import { SECTORS, emptyLocalState } from "@orvane/shared";
import { describe, expect, it } from "vitest";
import { browseChips, selectFacetOptions, selectFacetValues } from "./facets.ts";
import { activeFilterChips, emptyFilters, selectRows, viewFilters, type LibraryFilters } from "./library.ts";
import { secondsFor, selectBudget, selectPlannedItems } from "./plan.ts";
import { selectCurrentItem } from "./presenting.ts";
import { affinity, relatedItems } from "./related.ts";
import { selectMirrorDone, selectMirrorProgress, selectStaleItemIds } from "./sync.ts";
import type { AppState, DownloadEntry } from "../state.ts";
import { initialState } from "../state.ts";
import type { ItemShape } from "../testing/fixtures.ts";
import { item, manifest } from "../testing/fixtures.ts";

const MB = 1_000_000;

/** A window holding these items; `ready` and `stale` name which ones are on the laptop. */
function library(shapes: ItemShape[], held: { ready?: string[]; stale?: string[] } = {}, extra: Partial<AppState> = {}): AppState {
  const items = shapes.map(item);
  const local: LocalLibraryState = emptyLocalState();
  for (const id of held.ready ?? []) local.versions[id] = { versionId: `${id}-v1`, state: "ready" };
  for (const id of held.stale ?? []) local.versions[id] = { versionId: "old", state: "ready" };
  return { ...initialState(), status: "ready", manifest: manifest(items), local, ...extra };
}

const filters = (extra: Partial<LibraryFilters>): LibraryFilters => ({ ...emptyFilters(), ...extra });
const ids = (rows: { item: { itemId: string } }[]): string[] => rows.map((row) => row.item.itemId);

describe("activeFilterChips", () => {
  it("lists the filters in force in their fixed order with their labels", () => {
    const chips = activeFilterChips(
      filters({ q: "  tower ", sector: "real-estate", serviceLine: "cgi", region: "uae", audience: "c-suite", minCrowdPleaser: 4, minDealCloser: 3 }),
    );
    expect(chips).toEqual([
      { key: "q", label: "“tower”" },
      { key: "sector", label: "Real Estate" },
      { key: "serviceLine", label: "CGI" },
      { key: "region", label: "UAE" },
      { key: "audience", label: "C Suite in the room" },
      { key: "minCrowdPleaser", label: "Crowd pleaser 4+" },
      { key: "minDealCloser", label: "Deal closer 3+" },
    ]);
    expect(activeFilterChips(filters({ q: "   " }))).toEqual([]);
  });
});

describe("selectRows", () => {
  it("puts ready before stale before absent, then judgement, then title as a person sorts", () => {
    const state = library(
      [
        { id: "absent", crowdPleaser: 5, dealCloser: 5 },
        { id: "stale", crowdPleaser: 5, dealCloser: 4 },
        { id: "ready", crowdPleaser: 1, dealCloser: 1 },
        { id: "zebra", title: "Zebra" },
        { id: "apple", title: "apple" },
        { id: "banana", title: "Banana" },
      ],
      { ready: ["ready", "zebra", "apple", "banana"], stale: ["stale"] },
    );
    expect(ids(selectRows(state, emptyFilters()))).toEqual(["ready", "apple", "banana", "zebra", "stale", "absent"]);
  });

  const catalogue = library([
    { id: "v", kind: "video", title: "Tower walkthrough", summary: "Night  views", sectors: ["hospitality"], crowdPleaser: null, clientName: "Acme" },
    { id: "d", kind: "deck", title: "Credentials", sectors: ["real-estate"], regions: ["uae"], crowdPleaser: 4, audienceFit: ["c-suite"] },
    { id: "c", kind: "image", title: "Café Lumière opening" },
  ]);
  it.each<[string, Partial<LibraryFilters>, string[]]>([
    ["kind", { kind: "deck" }, ["d"]],
    ["sector", { sector: "hospitality" }, ["v"]],
    ["region", { region: "uae" }, ["d"]],
    ["audience", { audience: "c-suite" }, ["d"]],
    ["a crowd-pleaser floor against a null score", { minCrowdPleaser: 1 }, ["d"]],
    ["a query with spaces around it", { q: "  TOWER " }, ["v"]],
    ["a query in the summary", { q: "night" }, ["v"]],
    ["a query matching only the client", { q: "acme" }, []],
    ["a query naming a sector as tagged", { q: "hospitality" }, ["v"]],
    ["a query naming a sector as shown", { q: "Real Estate" }, ["d"]],
    ["a query naming a region in another case", { q: "UAE" }, ["d"]],
    ["a query without the title's accents", { q: "cafe lumiere" }, ["c"]],
    ["a query with accents the title has", { q: "CAFÉ" }, ["c"]],
  ])("filters by %s", (_name, extra, expected) => {
    expect(ids(selectRows(catalogue, filters(extra)))).toEqual(expected);
  });

  it("is empty without a catalogue", () => {
    expect(selectRows(initialState(), emptyFilters())).toEqual([]);
  });

  it("derives the rows once per change of what they come from, and keeps the rows a change did not touch", () => {
    const state = library([{ id: "a" }, { id: "b" }, { id: "c" }], { ready: ["a", "b"] });
    const rows = selectRows(state, filters({ q: "" }));
    // Another view's filters, a progress event, the same filters again: nothing to derive anew.
    selectRows(state, filters({ kind: "deck" }));
    expect(selectRows({ ...state, downloads: {} }, filters({ q: "" }))).toBe(rows);

    const local = { ...state.local, versions: { ...state.local.versions, c: { versionId: "c-v1", state: "ready" as const } } };
    const after = selectRows({ ...state, local }, emptyFilters());
    expect(ids(after)).toEqual(["a", "b", "c"]);
    expect(after[0]).toBe(rows[0]);
    expect(after[1]).toBe(rows[1]);
    expect(after[2]).not.toBe(rows[2]);
  });
});

describe("selectMirrorDone", () => {
  it.each<[string, { ready?: string[]; stale?: string[] }, boolean]>([
    ["everything published is here", { ready: ["a", "b"] }, true],
    ["one published item is missing", { ready: ["a"] }, false],
    ["one copy is of an older version", { ready: ["a"], stale: ["b"] }, false],
  ])("agrees with the progress when %s", (_case, held, done) => {
    const state = library([{ id: "a" }, { id: "b" }, { id: "draft", status: "draft" }], held);
    expect(selectMirrorDone(state)).toBe(done);
    expect(selectMirrorProgress(state).done).toBe(done);
  });
});

describe("selectMirrorProgress", () => {
  const downloading = (key: string, bytesDone: number, extra: Partial<DownloadEntry> = {}): DownloadEntry => ({
    key, itemId: key.split(":")[0] ?? key, title: key, phase: "downloading", bytesDone, totalBytes: 400 * MB, ...extra,
  });

  it("counts bytes of present items and partial transfers", () => {
    const state = library(
      [{ id: "big", bytes: 400 * MB }, { id: "small", bytes: 100 * MB }, { id: "draft", status: "draft", bytes: 900 * MB }],
      { ready: ["small"] },
      { downloads: { "big:big-v1": downloading("big:big-v1", 200 * MB) } },
    );
    const progress = selectMirrorProgress(state);
    expect(progress).toMatchObject({ total: 2, present: 1, missing: 1, outdated: 0, bytesTotal: 500 * MB, bytesFetched: 300 * MB, done: false });
    expect(progress.fraction).toBeCloseTo(0.6);
  });

  it("is done with fraction 1 when nothing is published, but not settled before a pass ended", () => {
    const progress = selectMirrorProgress(library([{ id: "draft", status: "draft" }]));
    expect(progress).toMatchObject({ total: 0, fraction: 1, done: true, settled: false });
    expect(selectMirrorProgress(library([], {}, { sync: { running: false, passes: 1 } })).settled).toBe(true);
  });

  it("counts an outdated copy as present and still to fetch, and lists failures with a fallback message", () => {
    const state = library([{ id: "a", bytes: 100 }, { id: "b", bytes: 100 }], { stale: ["a"] }, {
      downloads: {
        "b:b-v1": downloading("b:b-v1", 10, { phase: "failed" }),
        "a:a-v1": downloading("a:a-v1", 50, { phase: "queued" }),
      },
      sync: { running: false, passes: 1 },
    });
    const progress = selectMirrorProgress(state);
    expect(progress).toMatchObject({ present: 1, outdated: 1, missing: 1, bytesFetched: 50, done: false, settled: false });
    expect(progress.failures).toEqual([{ key: "b:b-v1", title: "b:b-v1", error: "Could not be fetched" }]);
    expect(progress.inFlight.map((entry) => entry.key)).toEqual(["a:a-v1"]);
  });
});

describe("facets", () => {
  const state = library(
    [
      { id: "a", sectors: ["hospitality", "hospitality"] },
      { id: "b", sectors: ["hospitality", "zoo-parks"] },
      { id: "draft", status: "draft", sectors: ["aviation"] },
    ],
    {},
    { addedFacets: { sectors: ["museums"], serviceLines: [], regions: [] } },
  );

  it("orders options by count, then by value, keeping zero-count values at the end", () => {
    const options = selectFacetOptions(state, "sectors");
    expect(options.slice(0, 2)).toEqual([
      { value: "hospitality", count: 2, added: false },
      { value: "aviation", count: 1, added: false },
    ]);
    expect(options.find((option) => option.value === "museums")).toEqual({ value: "museums", count: 0, added: true });
    expect(options.at(-1)?.count).toBe(0);
  });

  it("offers shipped, added, then in-use values in code order", () => {
    const values = selectFacetValues(state, "sectors", ["worn-only"]);
    expect(values).toEqual([...SECTORS, "museums", "aviation", "hospitality", "worn-only", "zoo-parks"]);
  });
});

describe("run of show and presentation", () => {
  const state = library([{ id: "a", runtimeMs: 1400 }, { id: "b", runtimeMs: 1400 }, { id: "c" }], {}, {
    planned: ["a", "gone", "b"],
    selectedItemId: "c",
  });

  it("rounds each item before summing", () => {
    expect(secondsFor(state, ["a", "b", "gone"])).toBe(2);
  });

  it("drops planned ids that left the catalogue", () => {
    expect(selectPlannedItems(state).map((entry) => entry.itemId)).toEqual(["a", "b"]);
  });

  it("takes the item on the Stage over the selected one while presenting", () => {
    expect(selectCurrentItem(state)?.itemId).toBe("c");
    const live = { ...state, presenting: { ...state.presenting, active: true, queue: ["a", "b"], index: 1 } };
    expect(selectCurrentItem(live)?.itemId).toBe("b");
    expect(selectCurrentItem({ ...live, manifest: null })).toBeNull();
  });

  it("budgets the queue against the clock", () => {
    const live = { ...state, presenting: { ...state.presenting, queue: ["a", "c"], elapsedMs: 12_600 } };
    expect(selectBudget(live)).toEqual({ plannedSeconds: 11, elapsedSeconds: 13, remainingSeconds: -2, overBudget: true });
  });
});

describe("browse chips", () => {
  const state = library([
    { id: "v1", kind: "video", sectors: ["hospitality"], crowdPleaser: 5 },
    { id: "v2", kind: "video", sectors: ["hospitality", "aviation"] },
    { id: "d1", kind: "deck", sectors: ["real-estate"], dealCloser: 2 },
  ]);

  it("scopes counts to the view and offers only score chips with something behind them", () => {
    const chips = browseChips(state, "video", filters({ q: "hospitality", serviceLine: "cgi" }));
    expect(chips.map(({ id, count, active }) => [id, count, active])).toEqual([
      ["all", 2, true],
      ["sector:hospitality", 2, false],
      ["sector:aviation", 1, false],
      ["score:crowdPleaser", 1, false],
    ]);
    expect(chips[0]?.next).toEqual(filters({ q: "hospitality" }));
    expect(chips[1]?.next.sector).toBe("hospitality");
  });

  it("counts only what the search leaves, so a chip's number is what picking it shows", () => {
    const chips = browseChips(state, "all", filters({ q: "aviation" }));
    expect(chips.map(({ id, count }) => [id, count])).toEqual([
      ["all", 1],
      ["sector:aviation", 1],
      ["sector:hospitality", 1],
    ]);
  });

  it("keeps a chip for the sector in force even when nothing in view carries it, and picking it clears it", () => {
    const chips = browseChips(state, "video", filters({ sector: "real-estate", minDealCloser: 4 }));
    const sector = chips.find((chip) => chip.id === "sector:real-estate");
    expect(sector).toMatchObject({ count: 0, active: true });
    expect(sector?.next.sector).toBeNull();
    expect(chips.find((chip) => chip.id === "score:dealCloser")).toMatchObject({ count: 0, active: true, label: "Deal closer 4+" });
    expect(chips[0]?.active).toBe(false);
  });

  it("layers the view's kind under the filters", () => {
    expect(viewFilters("deck", filters({ q: "x" }))).toEqual(filters({ q: "x", kind: "deck" }));
    expect(viewFilters("plan", filters({ kind: "video" })).kind).toBeNull();
  });
});

describe("related items", () => {
  it("weighs shared tags and gives readiness one point", () => {
    const target = item({ id: "t", sectors: ["a", "b"], serviceLines: ["s"], regions: ["r"], audienceFit: ["c-suite"] });
    const candidate = item({ id: "c", kind: "deck", sectors: ["b"], serviceLines: ["s"], audienceFit: ["c-suite"] });
    expect(affinity(target, candidate, false)).toBe(3 + 2 + 1);
    expect(affinity(target, candidate, true)).toBe(7);
  });

  it.each([
    [1, 0],
    [10, 8],
  ])("of a catalogue of %i items lists %i", (count, expected) => {
    const state = library(Array.from({ length: count }, (_, i) => ({ id: `i${i}` })));
    expect(relatedItems(state, "i0")).toHaveLength(expected);
  });

  it("ranks by score, then title", () => {
    const state = library([
      { id: "t", sectors: ["x"] },
      { id: "b", title: "B", kind: "deck" },
      { id: "a", title: "A", kind: "deck" },
      { id: "match", title: "Z", kind: "deck", sectors: ["x"] },
    ]);
    expect(ids(relatedItems(state, "t"))).toEqual(["match", "a", "b"]);
    expect(relatedItems(state, "missing")).toEqual([]);
  });
});

describe("selectStaleItemIds", () => {
  it("lists stale items in code order", () => {
    const state = library([{ id: "b" }, { id: "B" }, { id: "a" }], { stale: ["b", "B"], ready: ["a"] });
    expect(selectStaleItemIds(state)).toEqual(["B", "b"]);
  });
});
