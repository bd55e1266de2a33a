import { emptyAddedFacets, type FacetKey } from "@orvane/shared";
import type { Db } from "../database/database.ts";
import { allItemRows, parseTags } from "./catalog-store.ts";

/** Values administrators added beside the built-in ones, in the order they were added. */
export async function addedFacets(db: Db): Promise<Record<FacetKey, string[]>> {
  const added = emptyAddedFacets();
  const rows = await db.all<{ facet: FacetKey; value: string }>("SELECT facet, value FROM facet_values ORDER BY created_at, facet, value");
  for (const row of rows) added[row.facet].push(row.value);
  return added;
}

/** False when the value was there already. */
export async function addFacetValue(db: Db, facet: FacetKey, value: string, at: string): Promise<boolean> {
  const result = await db.run("INSERT INTO facet_values (facet, value, created_at) VALUES (?, ?, ?) ON CONFLICT (facet, value) DO NOTHING", [
    facet,
    value,
    at,
  ]);
  return result.changes === 1;
}

/** False when there was no such value. */
export async function removeFacetValue(db: Db, facet: FacetKey, value: string): Promise<boolean> {
  const result = await db.run("DELETE FROM facet_values WHERE facet = ? AND value = ?", [facet, value]);
  return result.changes === 1;
}

export async function itemsWearing(db: Db, facet: FacetKey, value: string): Promise<number> {
  return (await allItemRows(db)).filter((row) => parseTags(row.tags).facets[facet].includes(value)).length;
}
