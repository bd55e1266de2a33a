import { zFacetAddition, zFacetList, zFacetRemoval, type AddedFacets, type FacetAddition, type FacetKey, type FacetRemoval } from "@orvane/shared";
import type { ApiClient } from "./client.ts";

const FACETS_PATH = "/api/facets";

export async function listFacetValues(api: ApiClient): Promise<AddedFacets> {
  const answer = await api.getJson(FACETS_PATH, zFacetList, "Could not read the filter values");
  return answer.added;
}

export function addFacetValue(api: ApiClient, facet: FacetKey, value: string): Promise<FacetAddition> {
  return api.sendJson("POST", FACETS_PATH, { facet, value }, zFacetAddition, "Could not add that value");
}

export function removeFacetValue(api: ApiClient, facet: FacetKey, value: string): Promise<FacetRemoval> {
  return api.sendJson("DELETE", FACETS_PATH, { facet, value }, zFacetRemoval, "Could not remove that value");
}
