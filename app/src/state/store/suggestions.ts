import type { BuyerContext } from "@orvane/shared";
import { ApiError } from "../../api/client.ts";
import type { StoreCore } from "./core.ts";
import { messageOf } from "./core.ts";

/** The run of show the server proposes for a buyer. */
export interface SuggestionOperations {
  suggest(context: BuyerContext): Promise<void>;
  clearSuggestion(): void;
}

export function suggestionOperations(core: StoreCore): SuggestionOperations {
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

  return { suggest, clearSuggestion: () => core.dispatch({ type: "suggestion", suggestion: null }) };
}
