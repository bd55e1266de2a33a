import type { ManifestItem } from "@orvane/shared";
import type { AppState } from "../state.ts";
import { itemById, lastAnswer } from "./catalogue.ts";

export interface BudgetStatus {
  plannedSeconds: number;
  elapsedSeconds: number;
  remainingSeconds: number;
  overBudget: boolean;
}

/** The run of show as a set, for the many cards that each ask whether they are in it. */
export const plannedSet = lastAnswer((planned: readonly string[]): ReadonlySet<string> => new Set(planned));

/** Rounded per item so that the run-of-show estimate and the cockpit clock agree. */
export function secondsFor(state: AppState, itemIds: readonly string[]): number {
  let total = 0;
  for (const id of itemIds) {
    const item = itemById(state, id);
    if (item) total += Math.round(item.runtimeMs / 1000);
  }
  return total;
}

export function selectPlannedItems(state: AppState): ManifestItem[] {
  return state.planned.flatMap((id) => itemById(state, id) ?? []);
}

export function selectBudget(state: AppState): BudgetStatus {
  const plannedSeconds = secondsFor(state, state.presenting.queue);
  const elapsedSeconds = Math.round(state.presenting.elapsedMs / 1000);
  return {
    plannedSeconds,
    elapsedSeconds,
    remainingSeconds: plannedSeconds - elapsedSeconds,
    overBudget: elapsedSeconds > plannedSeconds,
  };
}
