import type { FacetKey, FacetOption, ManifestItem } from "@orvane/shared";
import { facetOptions, facetVocabulary, humanize } from "@orvane/shared";
import type { AppState } from "../state.ts";
import { compareCodes, compareText, lastAnswer, type LibraryRow } from "./catalogue.ts";
import { emptyFilters, selectRows, viewKind, type LibraryFilters, type LibraryView } from "./library.ts";
import { foldForSearch, matchesSearch } from "../../lib/search.ts";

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

export function browseChips(state: AppState, view: LibraryView, filters: LibraryFilters): BrowseChip[] {
  return state.manifest ? chipsOf(state.manifest.items, view, JSON.stringify(filters)) : [];
}

const chipsOf = lastAnswer((items: readonly ManifestItem[], view: LibraryView, filtersText: string): BrowseChip[] => {
  const filters = JSON.parse(filtersText) as LibraryFilters;
  const kind = viewKind(view);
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
