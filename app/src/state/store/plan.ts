import { moveTo, moveWithin } from "../lists.ts";
import type { StoreCore } from "./core.ts";

/** Edits of the rep's run of show. Every edit goes through `setPlan`, so screen, memory and disk hold one list. */
export interface PlanOperations {
  setPlan(itemIds: readonly string[]): Promise<void>;
  addToPlan(itemId: string): Promise<void>;
  addManyToPlan(itemIds: readonly string[]): Promise<void>;
  removeFromPlan(itemId: string): Promise<void>;
  togglePlanItem(itemId: string): Promise<void>;
  moveInPlan(itemId: string, delta: number): Promise<void>;
  moveInPlanTo(itemId: string, index: number): Promise<void>;
  clearPlan(): Promise<void>;
}

const sameOrder = (a: readonly string[], b: readonly string[]): boolean =>
  a.length === b.length && a.every((id, i) => id === b[i]);

export function planOperations(core: StoreCore): PlanOperations {
  const planned = (): string[] => core.state.planned;

  async function setPlan(itemIds: readonly string[]): Promise<void> {
    core.dispatch({ type: "plan-set", itemIds });
    await core.persist();
  }

  async function addManyToPlan(itemIds: readonly string[]): Promise<void> {
    const next = [...planned()];
    for (const id of itemIds) if (!next.includes(id)) next.push(id);
    if (next.length !== planned().length) await setPlan(next);
  }

  async function moveIfMoved(next: string[]): Promise<void> {
    if (!sameOrder(next, planned())) await setPlan(next);
  }

  return {
    setPlan,
    addToPlan: (itemId) => addManyToPlan([itemId]),
    addManyToPlan,
    removeFromPlan: (itemId) => setPlan(planned().filter((id) => id !== itemId)),
    togglePlanItem: (itemId) =>
      planned().includes(itemId) ? setPlan(planned().filter((id) => id !== itemId)) : addManyToPlan([itemId]),
    moveInPlan: (itemId, delta) => moveIfMoved(moveWithin(planned(), planned().indexOf(itemId), delta)),
    moveInPlanTo: (itemId, index) => moveIfMoved(moveTo(planned(), planned().indexOf(itemId), index)),
    clearPlan: async () => {
      if (planned().length > 0) await setPlan([]);
    },
  };
}
