import type { FacetKey, FacetOption, ManifestItem } from "@orvane/shared";
import { facetOptions, facetVocabulary, humanize } from "@orvane/shared";
import type { AppState } from "../state.ts";
import { compareCodes, compareText, type LibraryRow } from "./catalogue.ts";
import { emptyFilters, selectRows, viewKind, type LibraryFilters, type LibraryView } from "./library.ts";
import { foldForSearch, searchIndexOf } from "../../lib/search.ts";

export interface BrowseChip {
  id: string;
  label: string;
  count: number;
  active: boolean;
  next: LibraryFilters;
}

/** The score a score chip filters for. */
export const SCORE_CHIP_FLOOR = 4;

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

type ScoreField = "crowdPleaser" | "dealCloser";
const SCORE_CHIPS: { field: ScoreField; filter: "minCrowdPleaser" | "minDealCloser"; label: string }[] = [
  { field: "crowdPleaser", filter: "minCrowdPleaser", label: "Crowd pleaser" },
  { field: "dealCloser", filter: "minDealCloser", label: "Deal closer" },
];

/** What the chip row counts over the items a view shows and the search leaves. */
interface ChipCounts {
  inView: number;
  sectors: Map<string, number>;
  scores: Record<ScoreField, number>;
}

/** How many searches of one catalogue keep their counts: the views' own, and a few steps of typing back. */
const COUNTS_KEPT = 8;
const keptCounts = new WeakMap<readonly ManifestItem[], Map<string, ChipCounts>>();

/** One walk over the catalogue per view and query; a sector or a floor changes no count. */
function chipCountsOf(items: readonly ManifestItem[], view: LibraryView, query: string): ChipCounts {
  let kept = keptCounts.get(items);
  if (!kept) {
    kept = new Map();
    keptCounts.set(items, kept);
  }
  const q = foldForSearch(query.trim());
  const key = `${view}\n${q}`;
  const known = kept.get(key);
  if (known) return known;
  const kind = viewKind(view);
  const found = q === "" ? null : searchIndexOf(items).matching(q);
  const counts: ChipCounts = { inView: 0, sectors: new Map(), scores: { crowdPleaser: 0, dealCloser: 0 } };
  for (const item of items) {
    if ((kind !== null && item.kind !== kind) || (found !== null && !found.has(item.itemId))) continue;
    counts.inView += 1;
    const { sectors } = item.tags.facets;
    for (let at = 0; at < sectors.length; at += 1) {
      const sector = sectors[at]!;
      // A sector tagged twice still counts the item once.
      if (sectors.indexOf(sector) === at) counts.sectors.set(sector, (counts.sectors.get(sector) ?? 0) + 1);
    }
    const { crowdPleaser, dealCloser } = item.tags.signals;
    if ((crowdPleaser ?? 0) >= SCORE_CHIP_FLOOR) counts.scores.crowdPleaser += 1;
    if ((dealCloser ?? 0) >= SCORE_CHIP_FLOOR) counts.scores.dealCloser += 1;
  }
  if (kept.size >= COUNTS_KEPT) kept.delete(kept.keys().next().value!);
  kept.set(key, counts);
  return counts;
}

export function browseChips(state: AppState, view: LibraryView, filters: LibraryFilters): BrowseChip[] {
  if (!state.manifest) return [];
  // Counted over what the search leaves, so a chip's number is what picking it shows.
  const counts = chipCountsOf(state.manifest.items, view, filters.q);
  const narrowed = filters.sector !== null || filters.minCrowdPleaser !== null || filters.minDealCloser !== null;
  const chips: BrowseChip[] = [
    { id: "all", label: "All", count: counts.inView, active: !narrowed, next: { ...emptyFilters(), q: filters.q } },
  ];

  const sectorCounts = new Map(counts.sectors);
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
    const count = counts.scores[field];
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
}
