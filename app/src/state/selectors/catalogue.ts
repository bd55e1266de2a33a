import type { ManifestItem, Playability } from "@orvane/shared";
import { resolvePlayability } from "@orvane/shared";
import type { StoredBlob } from "../../platform/types.ts";
import type { AppState } from "../state.ts";
import { ownEntry } from "../state.ts";

export interface LibraryRow {
  item: ManifestItem;
  playability: Playability;
  blob: StoredBlob | null;
}

// Locale-aware, so a title starting with a lower-case letter sorts among its letter, not after Z.
const textOrder = new Intl.Collator();
export const compareText = (a: string, b: string): number => textOrder.compare(a, b);
export const compareCodes = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);

/**
 * The last answer of `compute`, given again while its inputs are the same objects: the state's
 * parts are replaced, never changed in place, so what a library of twenty thousand items costs
 * is paid once per change of what it is derived from, not once per view that draws it.
 */
export function lastAnswer<A extends readonly unknown[], R>(compute: (...args: A) => R): (...args: A) => R {
  let last: { args: A; value: R } | null = null;
  return (...args: A): R => {
    if (last && args.every((arg, index) => Object.is(arg, last!.args[index]))) return last.value;
    const value = compute(...args);
    last = { args, value };
    return value;
  };
}

// A row is kept while its item, readiness and stored file stay the same, so a card drawn from it
// is not drawn again when another item changes.
const keptRows = new WeakMap<ManifestItem, LibraryRow>();

export function toRow(state: Pick<AppState, "local" | "blobs">, item: ManifestItem): LibraryRow {
  const playability = resolvePlayability(item, state.local);
  const blob = ownEntry(state.blobs, item.itemId) ?? null;
  const kept = keptRows.get(item);
  if (kept && kept.playability === playability && kept.blob === blob) return kept;
  const row = { item, playability, blob };
  keptRows.set(item, row);
  return row;
}

export const itemsById = lastAnswer(
  (items: readonly ManifestItem[]): Map<string, ManifestItem> => new Map(items.map((item) => [item.itemId, item])),
);

export function itemById(state: AppState, itemId: string): ManifestItem | null {
  return state.manifest ? (itemsById(state.manifest.items).get(itemId) ?? null) : null;
}
