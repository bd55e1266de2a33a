import type { BuyerContext, FacetKey } from "@orvane/shared";
import { humanize } from "@orvane/shared";
import { ApiError } from "../../api/client.ts";
import { addFacetValue as addFacetValueOnServer, listFacetValues, removeFacetValue as removeFacetValueOnServer } from "../../api/facets.ts";
import type { AppState } from "../state.ts";
import type { StoreCore } from "./core.ts";
import { messageOf } from "./core.ts";

/** Telemetry is the least important thing in the application: flushed quietly at quiet moments. */
export const TELEMETRY_FLUSH_MS = 60_000;

export interface WorkspaceOperations {
  refreshFacets(): Promise<void>;
  addFacetValue(facet: FacetKey, value: string): Promise<void>;
  removeFacetValue(facet: FacetKey, value: string): Promise<void>;
  suggest(context: BuyerContext): Promise<void>;
  clearSuggestion(): void;
  rate(itemId: string, rating: 1 | -1): void;
  /** Pressing the lit thumb again: the rating is taken back, not counted a second time. */
  withdrawRating(itemId: string): void;
}

export function workspaceOperations(core: StoreCore): WorkspaceOperations {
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

  async function suggest(context: BuyerContext): Promise<void> {
    try {
      core.dispatch({ type: "suggestion", suggestion: await core.api.suggestRunOfShow(context) });
    } catch (error) {
      core.notice(
        error instanceof ApiError && error.status >= 500
          ? "The console could not build a suggestion. You can still browse the library and present."
          : messageOf(error, "Could not build a suggestion"),
      );
    }
  }

  function rate(itemId: string, rating: 1 | -1): void {
    core.telemetry.rate(itemId, rating);
    // Saved before sending, so a rating given offline outlives a restart like its event does.
    void core.persist().catch(() => undefined);
    void core.flushTelemetry();
  }

  function withdrawRating(itemId: string): void {
    core.telemetry.withdrawRating(itemId);
    // Nothing new to tell the server: the event goes out unrated with the next flush.
    void core.persist().catch(() => undefined);
  }

  // While signed in: flush at once, every minute, and when the network comes back. Facet values
  // load each time the account can read them: when the window becomes ready, and when a first
  // password is chosen (the window was ready all along, but the server refused the account).
  let stopReady: (() => void) | null = null;
  const readsFacets = (state: AppState): boolean => state.status === "ready" && state.user?.mustChangePassword !== true;
  core.watch((previous, next) => {
    if (readsFacets(next) && !readsFacets(previous)) void refreshFacets();
    if (previous.status === next.status) return;
    if (next.status === "ready" && !stopReady) {
      void core.flushTelemetry();
      const timer = setInterval(() => void core.flushTelemetry(), TELEMETRY_FLUSH_MS);
      const onOnline = (): void => void core.flushTelemetry();
      if (typeof window !== "undefined") window.addEventListener("online", onOnline);
      stopReady = () => {
        clearInterval(timer);
        if (typeof window !== "undefined") window.removeEventListener("online", onOnline);
        stopReady = null;
      };
    } else if (next.status !== "ready" && stopReady) {
      stopReady();
    }
  });
  core.onDispose(() => stopReady?.());

  return {
    refreshFacets,
    addFacetValue,
    removeFacetValue,
    suggest,
    clearSuggestion: () => core.dispatch({ type: "suggestion", suggestion: null }),
    rate,
    withdrawRating,
  };
}
