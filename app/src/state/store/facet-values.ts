import type { FacetKey } from "@orvane/shared";
import { humanize } from "@orvane/shared";
import { addFacetValue as addFacetValueOnServer, listFacetValues, removeFacetValue as removeFacetValueOnServer } from "../../api/facets.ts";
import type { AppState } from "../state.ts";
import type { StoreCore } from "./core.ts";
import { messageOf } from "./core.ts";

/** The workspace's own facet values, offered beside the shipped ones. */
export interface FacetValueOperations {
  refreshFacets(): Promise<void>;
  addFacetValue(facet: FacetKey, value: string): Promise<void>;
  removeFacetValue(facet: FacetKey, value: string): Promise<void>;
}

export function facetValueOperations(core: StoreCore): FacetValueOperations {
  async function refreshFacets(): Promise<void> {
    try {
      core.dispatch({ type: "facets", added: await listFacetValues(core.api) });
    } catch {
      // The shipped values still work; the workspace's own ones wait for the next load.
    }
  }

  async function addFacetValue(facet: FacetKey, value: string): Promise<void> {
    try {
      const answer = await addFacetValueOnServer(core.api, facet, value);
      await refreshFacets();
      const label = humanize(answer.value);
      core.notice(answer.added ? `Added “${label}”.` : `“${label}” was already there.`);
    } catch (error) {
      core.notice(messageOf(error, "Could not add that value"));
    }
  }

  async function removeFacetValue(facet: FacetKey, value: string): Promise<void> {
    try {
      await removeFacetValueOnServer(core.api, facet, value);
      await refreshFacets();
      core.notice(`Removed “${humanize(value)}”.`);
    } catch (error) {
      core.notice(messageOf(error, "Could not remove that value"));
    }
  }

  // The values load each time the account can read them: when the window becomes ready, and when
  // a first password is chosen (the window was ready all along, but the server refused the account).
  const readsFacets = (state: AppState): boolean => state.status === "ready" && state.user?.mustChangePassword !== true;
  core.watch((previous, next) => {
    if (readsFacets(next) && !readsFacets(previous)) void refreshFacets();
  });

  return { refreshFacets, addFacetValue, removeFacetValue };
}
