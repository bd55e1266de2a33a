import type { ManifestItem, SuggestedSlot } from "@orvane/shared";
import { ownEntry, type AppState } from "../../state/state.ts";

/** A suggested slot with what this laptop knows of its item. */
export interface SlotView {
  slot: SuggestedSlot;
  /** Null once the item has left the catalogue; the slot then shows the bare id. */
  item: ManifestItem | null;
  /** Only a current copy counts: a stale one is still on its way like a missing one. */
  ready: boolean;
}

const NO_SLOTS: readonly SlotView[] = [];

export function selectSlotViews(state: AppState): readonly SlotView[] {
  const slots = state.suggestion?.slots;
  if (!slots || slots.length === 0) return NO_SLOTS;
  const items = new Map((state.manifest?.items ?? []).map((item) => [item.itemId, item]));
  return slots.map((slot) => {
    const item = items.get(slot.itemId) ?? null;
    return { slot, item, ready: item !== null && ownEntry(state.local.versions, slot.itemId)?.state === "ready" };
  });
}

/** Download progress changes no slot, so the list is not drawn again for it. */
export function sameSlotViews(a: readonly SlotView[], b: readonly SlotView[]): boolean {
  return (
    a.length === b.length &&
    a.every((view, index) => {
      const other = b[index];
      return other !== undefined && view.slot === other.slot && view.item === other.item && view.ready === other.ready;
    })
  );
}
