import type {
  FacetKey,
  FacetOption,
  ItemKind,
  LibraryHealth,
  ManifestItem,
  Playability,
} from "@orvane/shared";
import { assessLibraryHealth, facetOptions, facetVocabulary, humanize, resolvePlayability } from "@orvane/shared";
import { foldForSearch, matchesSearch } from "../lib/search.ts";
import { thumbnailKey } from "../lib/thumbnails.ts";
import type { StageState, StoredBlob } from "../platform/types.ts";
import type { AppState, DownloadEntryPhase } from "./state.ts";
import { ownEntry } from "./state.ts";
import { stageStateOf } from "./stage-state.ts";

export interface LibraryFilters {
  q: string;
  kind: ItemKind | null;
  sector: string | null;
  serviceLine: string | null;
  region: string | null;
  audience: string | null;
  minCrowdPleaser: number | null;
  minDealCloser: number | null;
}

export interface LibraryRow {
  item: ManifestItem;
  playability: Playability;
  blob: StoredBlob | null;
}

export type FilterChipKey = "q" | "sector" | "serviceLine" | "region" | "audience" | "minCrowdPleaser" | "minDealCloser";

export interface FilterChip {
  key: FilterChipKey;
  label: string;
}

export const LIBRARY_VIEWS = ["all", "video", "image", "deck", "plan"] as const;
export type LibraryView = (typeof LIBRARY_VIEWS)[number];

export interface BrowseChip {
  id: string;
  label: string;
  count: number;
  active: boolean;
  next: LibraryFilters;
}

export interface MirrorInFlight {
  key: string;
  title: string;
  phase: Exclude<DownloadEntryPhase, "failed">;
  bytesDone: number;
  bytesTotal: number;
}

export interface MirrorFailure {
  key: string;
  title: string;
  error: string;
}

export interface MirrorProgress {
  total: number;
  present: number;
  missing: number;
  outdated: number;
  inFlight: MirrorInFlight[];
  failures: MirrorFailure[];
  bytesTotal: number;
  bytesFetched: number;
  fraction: number;
  done: boolean;
  settled: boolean;
}

export interface BudgetStatus {
  plannedSeconds: number;
  elapsedSeconds: number;
  remainingSeconds: number;
  overBudget: boolean;
}

/** The score a score chip filters for. */
export const SCORE_CHIP_FLOOR = 4;

// Locale-aware, so a title starting with a lower-case letter sorts among its letter, not after Z.
const textOrder = new Intl.Collator();
const compareText = (a: string, b: string): number => textOrder.compare(a, b);
const compareCodes = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);

/**
 * The last answer of `compute`, given again while its inputs are the same objects: the state's
 * parts are replaced, never changed in place, so what a library of twenty thousand items costs
 * is paid once per change of what it is derived from, not once per view that draws it.
 */
function lastAnswer<A extends readonly unknown[], R>(compute: (...args: A) => R): (...args: A) => R {
  let last: { args: A; value: R } | null = null;
  return (...args: A): R => {
    if (last && args.every((arg, index) => Object.is(arg, last!.args[index]))) return last.value;
    const value = compute(...args);
    last = { args, value };
    return value;
  };
}

export function emptyFilters(): LibraryFilters {
  return {
    q: "",
    kind: null,
    sector: null,
    serviceLine: null,
    region: null,
    audience: null,
    minCrowdPleaser: null,
    minDealCloser: null,
  };
}

export function activeFilterChips(filters: LibraryFilters): FilterChip[] {
  const chips: FilterChip[] = [];
  const q = filters.q.trim();
  if (q) chips.push({ key: "q", label: `“${q}”` });
  if (filters.sector) chips.push({ key: "sector", label: humanize(filters.sector) });
  if (filters.serviceLine) chips.push({ key: "serviceLine", label: humanize(filters.serviceLine) });
  if (filters.region) chips.push({ key: "region", label: humanize(filters.region) });
  if (filters.audience) chips.push({ key: "audience", label: `${humanize(filters.audience)} in the room` });
  if (filters.minCrowdPleaser !== null) chips.push({ key: "minCrowdPleaser", label: `Crowd pleaser ${filters.minCrowdPleaser}+` });
  if (filters.minDealCloser !== null) chips.push({ key: "minDealCloser", label: `Deal closer ${filters.minDealCloser}+` });
  return chips;
}

export function selectHealth(state: AppState): LibraryHealth | null {
  return state.manifest ? health(state.manifest, state.local) : null;
}

const health = lastAnswer(assessLibraryHealth);

export function selectMirrorProgress(state: AppState): MirrorProgress {
  return mirrorProgress(state.manifest, state.local, state.downloads, state.sync.running, state.sync.passes);
}

const mirrorProgress = lastAnswer(
  (
    manifest: AppState["manifest"],
    local: AppState["local"],
    downloads: AppState["downloads"],
    running: boolean,
    passes: number,
  ): MirrorProgress => {
    const published = (manifest?.items ?? []).filter((item) => item.status === "published");
    let bytesTotal = 0;
    let stillToFetch = 0;
    let present = 0;
    let missing = 0;
    let outdated = 0;
    for (const item of published) {
      bytesTotal += item.payloadBytes;
      const playability = resolvePlayability(item, local);
      if (playability === "ready") {
        present += 1;
      } else if (playability === "stale") {
        present += 1;
        outdated += 1;
        stillToFetch += item.payloadBytes;
      } else {
        missing += 1;
        stillToFetch += item.payloadBytes;
      }
    }
    const inFlight: MirrorInFlight[] = [];
    const failures: MirrorFailure[] = [];
    let partialBytes = 0;
    for (const entry of Object.values(downloads)) {
      if (entry.phase === "failed") {
        failures.push({ key: entry.key, title: entry.title, error: entry.error || "Could not be fetched" });
      } else {
        inFlight.push({
          key: entry.key,
          title: entry.title,
          phase: entry.phase,
          bytesDone: entry.bytesDone,
          bytesTotal: entry.totalBytes,
        });
        partialBytes += entry.bytesDone;
      }
    }
    const bytesFetched = Math.min(Math.max(bytesTotal - stillToFetch + partialBytes, 0), bytesTotal);
    return {
      total: published.length,
      present,
      missing,
      outdated,
      inFlight,
      failures,
      bytesTotal,
      bytesFetched,
      fraction: bytesTotal === 0 ? 1 : bytesFetched / bytesTotal,
      done: published.length === 0 || (missing === 0 && outdated === 0),
      settled: !running && inFlight.length === 0 && passes > 0,
    };
  },
);

/**
 * Whether everything published is here at its current version: `selectMirrorProgress(state).done`
 * without the sums, stopping at the first item that is not, so a mirror in progress answers it
 * at once whatever the library's size.
 */
export function selectMirrorDone(state: AppState): boolean {
  return mirrorDone(state.manifest, state.local);
}

const mirrorDone = lastAnswer((manifest: AppState["manifest"], local: AppState["local"]): boolean =>
  (manifest?.items ?? []).every((item) => item.status !== "published" || resolvePlayability(item, local) === "ready"),
);

// A row is kept while its item, readiness and stored file stay the same, so a card drawn from it
// is not drawn again when another item changes.
const keptRows = new WeakMap<ManifestItem, LibraryRow>();

function toRow(state: Pick<AppState, "local" | "blobs">, item: ManifestItem): LibraryRow {
  const playability = resolvePlayability(item, state.local);
  const blob = ownEntry(state.blobs, item.itemId) ?? null;
  const kept = keptRows.get(item);
  if (kept && kept.playability === playability && kept.blob === blob) return kept;
  const row = { item, playability, blob };
  keptRows.set(item, row);
  return row;
}

const readinessRank = (playability: Playability): number =>
  playability === "ready" ? 0 : playability === "stale" ? 1 : 2;

const judgement = (item: ManifestItem): number =>
  (item.tags.signals.crowdPleaser ?? 0) + (item.tags.signals.dealCloser ?? 0);

function passes(item: ManifestItem, filters: LibraryFilters, q: string): boolean {
  const { facets, signals } = item.tags;
  if (filters.kind !== null && item.kind !== filters.kind) return false;
  if (filters.sector !== null && !facets.sectors.includes(filters.sector)) return false;
  if (filters.serviceLine !== null && !facets.serviceLines.includes(filters.serviceLine)) return false;
  if (filters.region !== null && !facets.regions.includes(filters.region)) return false;
  if (filters.audience !== null && !(signals.audienceFit as readonly string[]).includes(filters.audience)) return false;
  if (filters.minCrowdPleaser !== null && (signals.crowdPleaser ?? 0) < filters.minCrowdPleaser) return false;
  if (filters.minDealCloser !== null && (signals.dealCloser ?? 0) < filters.minDealCloser) return false;
  if (!matchesSearch(item, q)) return false;
  return true;
}

/** Each item's place in title order, compared once per catalogue. */
const titleRanks = lastAnswer((items: readonly ManifestItem[]): Map<ManifestItem, number> => {
  const sorted = [...items].sort((a, b) => compareText(a.title, b.title));
  return new Map(sorted.map((item, rank) => [item, rank]));
});

/** Every catalogue item as a row in the grid's order, once per change of the catalogue, the records or the stored files. */
const orderedRows = lastAnswer(
  (manifest: NonNullable<AppState["manifest"]>, local: AppState["local"], blobs: AppState["blobs"]): LibraryRow[] => {
    const ranks = titleRanks(manifest.items);
    return manifest.items
      .map((item) => toRow({ local, blobs }, item))
      .sort(
        (a, b) =>
          readinessRank(a.playability) - readinessRank(b.playability) ||
          judgement(b.item) - judgement(a.item) ||
          ranks.get(a.item)! - ranks.get(b.item)!,
      );
  },
);

/** How many narrowings of one ordering are kept: the views' own, and a few steps of typing back. */
const NARROWINGS_KEPT = 8;
const narrowings = new WeakMap<LibraryRow[], Map<string, LibraryRow[]>>();

export function selectRows(state: AppState, filters: LibraryFilters): LibraryRow[] {
  if (!state.manifest) return [];
  const ordered = orderedRows(state.manifest, state.local, state.blobs);
  let kept = narrowings.get(ordered);
  if (!kept) {
    kept = new Map();
    narrowings.set(ordered, kept);
  }
  const key = JSON.stringify(filters);
  const known = kept.get(key);
  if (known) return known;
  const q = foldForSearch(filters.q.trim());
  const rows = ordered.filter((row) => passes(row.item, filters, q));
  if (kept.size >= NARROWINGS_KEPT) kept.delete(kept.keys().next().value!);
  kept.set(key, rows);
  return rows;
}

/** The row of one catalogue item, whatever the filters say: an opened item stays open while they change. */
export function selectRow(state: AppState, itemId: string | null): LibraryRow | null {
  const item = itemId === null ? null : itemById(state, itemId);
  return item ? toRow(state, item) : null;
}

/** Rows that draw the same: the same items, in the same order, with the same readiness and stored file. */
export function sameRows(a: readonly LibraryRow[], b: readonly LibraryRow[]): boolean {
  return (
    a === b ||
    (a.length === b.length &&
      a.every((row, index) => {
        const other = b[index];
        return other !== undefined && row.item === other.item && row.playability === other.playability && row.blob === other.blob;
      }))
  );
}

// Counted once per list of rows and facet: the filter panel asks again at every change of the state.
const countedFacets = new WeakMap<readonly LibraryRow[], Map<FacetKey, Record<string, number>>>();

export function facetCounts(rows: readonly LibraryRow[], key: FacetKey): Readonly<Record<string, number>> {
  let byFacet = countedFacets.get(rows);
  if (!byFacet) {
    byFacet = new Map();
    countedFacets.set(rows, byFacet);
  }
  const known = byFacet.get(key);
  if (known) return known;
  const counts: Record<string, number> = {};
  for (const row of rows) {
    for (const value of new Set(row.item.tags.facets[key])) counts[value] = (counts[value] ?? 0) + 1;
  }
  byFacet.set(key, counts);
  return counts;
}

export function catalogueFacetCounts(state: AppState, key: FacetKey): Readonly<Record<string, number>> {
  return facetCounts(selectRows(state, emptyFilters()), key);
}

export function selectFacetOptions(
  state: AppState,
  key: FacetKey,
  rows: readonly LibraryRow[] = selectRows(state, emptyFilters()),
): FacetOption[] {
  const options = facetOptions(key, state.addedFacets[key], facetCounts(rows, key));
  return [...options].sort((a, b) => b.count - a.count || compareText(a.value, b.value));
}

export function selectFacetValues(state: AppState, key: FacetKey, valuesInUse: readonly string[] = []): string[] {
  const carried = (state.manifest?.items ?? []).flatMap((item) => item.tags.facets[key]);
  const inUse = [...new Set([...carried, ...valuesInUse])].sort(compareCodes);
  return facetVocabulary(key, state.addedFacets[key], inUse);
}

const itemsById = lastAnswer(
  (items: readonly ManifestItem[]): Map<string, ManifestItem> => new Map(items.map((item) => [item.itemId, item])),
);

function itemById(state: AppState, itemId: string): ManifestItem | null {
  return state.manifest ? (itemsById(state.manifest.items).get(itemId) ?? null) : null;
}

/** The run of show as a set, for the many cards that each ask whether they are in it. */
export const plannedSet = lastAnswer((planned: readonly string[]): ReadonlySet<string> => new Set(planned));

/** Rounded per item so that the run-of-show estimate and the cockpit clock agree. */
export function secondsFor(state: AppState, itemIds: readonly string[]): number {
  let total = 0;
  for (const id of itemIds) {
    const item = itemById(state, id);
    if (item) total += Math.round(item.runtimeMs / 1000);
  }
  return total;
}

export function selectPlannedItems(state: AppState): ManifestItem[] {
  return state.planned.flatMap((id) => itemById(state, id) ?? []);
}

export function selectCurrentItem(state: AppState): ManifestItem | null {
  if (!state.manifest) return null;
  const { active, queue, index } = state.presenting;
  const onStage = active ? queue[index] : undefined;
  if (onStage !== undefined) return itemById(state, onStage);
  return state.selectedItemId === null ? null : itemById(state, state.selectedItemId);
}

export function selectBudget(state: AppState): BudgetStatus {
  const plannedSeconds = secondsFor(state, state.presenting.queue);
  const elapsedSeconds = Math.round(state.presenting.elapsedMs / 1000);
  return {
    plannedSeconds,
    elapsedSeconds,
    remainingSeconds: plannedSeconds - elapsedSeconds,
    overBudget: elapsedSeconds > plannedSeconds,
  };
}

const VIEW_KINDS: Record<LibraryView, ItemKind | null> = {
  all: null,
  video: "video",
  image: "image",
  deck: "deck",
  plan: null,
};

/** The view's kind sits under the rep's filters so that switching view keeps them. */
export function viewFilters(view: LibraryView, filters: LibraryFilters): LibraryFilters {
  return { ...filters, kind: VIEW_KINDS[view] };
}

type ScoreField = "crowdPleaser" | "dealCloser";
const SCORE_CHIPS: { field: ScoreField; filter: "minCrowdPleaser" | "minDealCloser"; label: string }[] = [
  { field: "crowdPleaser", filter: "minCrowdPleaser", label: "Crowd pleaser" },
  { field: "dealCloser", filter: "minDealCloser", label: "Deal closer" },
];

export function browseChips(state: AppState, view: LibraryView, filters: LibraryFilters): BrowseChip[] {
  return state.manifest ? chipsOf(state.manifest.items, view, JSON.stringify(filters)) : [];
}

const chipsOf = lastAnswer((items: readonly ManifestItem[], view: LibraryView, filtersText: string): BrowseChip[] => {
  const filters = JSON.parse(filtersText) as LibraryFilters;
  const kind = VIEW_KINDS[view];
  // Counted over what the search leaves, so a chip's number is what picking it shows.
  const q = foldForSearch(filters.q.trim());
  const inView = items.filter((item) => (kind === null || item.kind === kind) && matchesSearch(item, q));
  const narrowed = filters.sector !== null || filters.minCrowdPleaser !== null || filters.minDealCloser !== null;
  const chips: BrowseChip[] = [
    { id: "all", label: "All", count: inView.length, active: !narrowed, next: { ...emptyFilters(), q: filters.q } },
  ];

  const sectorCounts = new Map<string, number>();
  for (const item of inView) {
    for (const sector of new Set(item.tags.facets.sectors)) sectorCounts.set(sector, (sectorCounts.get(sector) ?? 0) + 1);
  }
  // The sector in force keeps its chip even when nothing in view carries it, so it can be switched off.
  if (filters.sector !== null && !sectorCounts.has(filters.sector)) sectorCounts.set(filters.sector, 0);
  const sectors = [...sectorCounts].sort(([a, countA], [b, countB]) => countB - countA || compareText(a, b));
  for (const [sector, count] of sectors) {
    const active = filters.sector === sector;
    chips.push({
      id: `sector:${sector}`,
      label: humanize(sector),
      count,
      active,
      next: { ...filters, sector: active ? null : sector },
    });
  }

  for (const { field, filter, label } of SCORE_CHIPS) {
    const count = inView.filter((item) => (item.tags.signals[field] ?? 0) >= SCORE_CHIP_FLOOR).length;
    const active = filters[filter] !== null;
    if (count === 0 && !active) continue;
    chips.push({
      id: `score:${field}`,
      label: `${label} ${SCORE_CHIP_FLOOR}+`,
      count,
      active,
      next: { ...filters, [filter]: active ? null : SCORE_CHIP_FLOOR },
    });
  }
  return chips;
});

function shared(a: readonly string[], b: readonly string[]): number {
  return a.filter((value) => b.includes(value)).length;
}

/** Relevance first; readiness is worth one point, never enough to outrank relevance. */
export function affinity(target: ManifestItem, candidate: ManifestItem, candidateReady: boolean): number {
  const t = target.tags;
  const c = candidate.tags;
  return (
    3 * shared(t.facets.sectors, c.facets.sectors) +
    2 * shared(t.facets.serviceLines, c.facets.serviceLines) +
    shared(t.facets.regions, c.facets.regions) +
    shared(t.signals.audienceFit, c.signals.audienceFit) +
    shared(t.signals.answersObjection, c.signals.answersObjection) +
    (target.kind === candidate.kind ? 1 : 0) +
    (candidateReady ? 1 : 0)
  );
}

export function relatedItems(state: AppState, itemId: string, limit = 8): LibraryRow[] {
  return related(state.manifest, state.local, state.blobs, itemId, limit);
}

const related = lastAnswer(
  (manifest: AppState["manifest"], local: AppState["local"], blobs: AppState["blobs"], itemId: string, limit: number): LibraryRow[] => {
    const target = manifest ? (itemsById(manifest.items).get(itemId) ?? null) : null;
    if (!manifest || !target) return [];
    return manifest.items
      .filter((item) => item.itemId !== itemId)
      .map((item) => {
        const row = toRow({ local, blobs }, item);
        return { row, score: affinity(target, item, row.playability === "ready") };
      })
      .sort((a, b) => b.score - a.score || compareText(a.row.item.title, b.row.item.title))
      .slice(0, limit)
      .map(({ row }) => row);
  },
);

export function selectStaleItemIds(state: AppState): string[] {
  if (!state.manifest) return [];
  return state.manifest.items
    .filter((item) => resolvePlayability(item, state.local) === "stale")
    .map((item) => item.itemId)
    .sort(compareCodes);
}

/** What the Stage shows during the presentation; the inline Stage and the cockpit's copy draw it. */
export function selectStageState(state: AppState): StageState {
  const { active, blank, deckPage } = state.presenting;
  const itemId = active ? (selectCurrentItem(state)?.itemId ?? null) : null;
  return stageStateOf(state, { itemId, blank, deckPage, url: state.stageUrl });
}

export interface UpNext {
  item: ManifestItem;
  /** The item's cover, or null while it has none. */
  cover: string | null;
}

/** The entry after the one on the Stage, with its cover, for the rep to glance at. */
export function selectUpNext(state: AppState): UpNext | null {
  const { active, queue, index } = state.presenting;
  const nextId = active ? queue[index + 1] : undefined;
  const item = nextId === undefined ? null : itemById(state, nextId);
  if (!item) return null;
  return { item, cover: ownEntry(state.thumbnails, thumbnailKey(item)) ?? null };
}
