import type { AddedFacets, FacetKey } from "@orvane/shared";
import type { ApiClient } from "./client.ts";

const FACETS_PATH = "/api/facets";

export interface FacetAddition {
  facet: FacetKey;
  /** The slug the server stored, which may differ from the text typed. */
  value: string;
  /** False when the value already existed. */
  added: boolean;
}

export interface FacetRemoval {
  removed: boolean;
  /** How many items still carry the value. */
  usedBy: number;
}

export async function listFacetValues(api: ApiClient): Promise<AddedFacets> {
  const answer = await api.getJson<{ added: AddedFacets }>(FACETS_PATH, "Could not read the filter values");
  return answer.added;
}

export function addFacetValue(api: ApiClient, facet: FacetKey, value: string): Promise<FacetAddition> {
  return api.sendJson<FacetAddition>("POST", FACETS_PATH, { facet, value }, "Could not add that value");
}

export function removeFacetValue(api: ApiClient, facet: FacetKey, value: string): Promise<FacetRemoval> {
  return api.sendJson<FacetRemoval>("DELETE", FACETS_PATH, { facet, value }, "Could not remove that value");
}
