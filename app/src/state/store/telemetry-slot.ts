import type { StoreCore } from "./core.ts";

export interface TelemetrySlot {
  /** Closes the slot on screen (if any) and opens one for this item from now. */
  open(itemId: string, versionId: string | null, startedAtMs: number): void;
  /** Records how long the item on screen was shown; nothing is open afterwards. */
  close(): void;
}

/** How long each entry was on screen; every entry closes the previous slot, even the same item again. */
export function telemetrySlot(core: StoreCore): TelemetrySlot {
  let slot: { itemId: string; versionId: string | null; startedAtMs: number } | null = null;

  function close(): void {
    if (!slot) return;
    core.recordPresentation({
      itemId: slot.itemId,
      versionId: slot.versionId,
      runOfShowId: null,
      startedAt: new Date(slot.startedAtMs).toISOString(),
      endedAt: new Date().toISOString(),
    });
    slot = null;
  }

  return {
    open(itemId, versionId, startedAtMs) {
      close();
      slot = { itemId, versionId, startedAtMs };
    },
    close,
  };
}
