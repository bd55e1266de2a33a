import type { ItemKind, ManifestItem, Playability } from "@orvane/shared";
import { humanize } from "@orvane/shared";
import { foldForSearch, searchIndexOf } from "../../lib/search.ts";
import type { AppState } from "../state.ts";
import { compareText, itemById, lastAnswer, toRow, type LibraryRow } from "./catalogue.ts";

export type { LibraryRow } from "./catalogue.ts";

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

export type FilterChipKey = "q" | "sector" | "serviceLine" | "region" | "audience" | "minCrowdPleaser" | "minDealCloser";

export interface FilterChip {
  key: FilterChipKey;
  label: string;
}

export const LIBRARY_VIEWS = ["all", "video", "image", "deck", "plan"] as const;
export type LibraryView = (typeof LIBRARY_VIEWS)[number];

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

const readinessRank = (playability: Playability): number =>
  playability === "ready" ? 0 : playability === "stale" ? 1 : 2;

const judgement = (item: ManifestItem): number =>
  (item.tags.signals.crowdPleaser ?? 0) + (item.tags.signals.dealCloser ?? 0);

function passes(item: ManifestItem, filters: LibraryFilters, found: ReadonlySet<string> | null): boolean {
  const { facets, signals } = item.tags;
  if (filters.kind !== null && item.kind !== filters.kind) return false;
  if (filters.sector !== null && !facets.sectors.includes(filters.sector)) return false;
  if (filters.serviceLine !== null && !facets.serviceLines.includes(filters.serviceLine)) return false;
  if (filters.region !== null && !facets.regions.includes(filters.region)) return false;
  if (filters.audience !== null && !(signals.audienceFit as readonly string[]).includes(filters.audience)) return false;
  if (filters.minCrowdPleaser !== null && (signals.crowdPleaser ?? 0) < filters.minCrowdPleaser) return false;
  if (filters.minDealCloser !== null && (signals.dealCloser ?? 0) < filters.minDealCloser) return false;
  if (found !== null && !found.has(item.itemId)) return false;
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
  const found = q === "" ? null : searchIndexOf(state.manifest.items).matching(q);
  const rows = ordered.filter((row) => passes(row.item, filters, found));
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

const VIEW_KINDS: Record<LibraryView, ItemKind | null> = {
  all: null,
  video: "video",
  image: "image",
  deck: "deck",
  plan: null,
};

/** The kind of item a view shows; every kind in the views that are not one. */
export function viewKind(view: LibraryView): ItemKind | null {
  return VIEW_KINDS[view];
}

/** The view's kind sits under the rep's filters so that switching view keeps them. */
export function viewFilters(view: LibraryView, filters: LibraryFilters): LibraryFilters {
  return { ...filters, kind: VIEW_KINDS[view] };
}
