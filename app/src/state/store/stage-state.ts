import type { ManifestItem, StageNext } from "@orvane/shared";
import type { StageState, StoredBlob } from "../../platform/types.ts";
import { stageStateOf } from "../stage-state.ts";
import { ownEntry } from "../state.ts";
import type { StoreCore } from "./core.ts";

/**
 * Builds what the Stage is to show for an item by the one rule, with the stored file's displayable
 * address and the address of the entry after it in the presentation, so that the Stage can ready
 * that one while this shows.
 */
export function stageStateBuilder(core: StoreCore) {
  async function storedAddress(itemId: string): Promise<{ item: ManifestItem; stored: StoredBlob; url: string } | null> {
    // A file the record names but the disk has lost is never put on the Stage.
    await core.filesConfirmed;
    const item = core.state.manifest?.items.find((candidate) => candidate.itemId === itemId) ?? null;
    const stored = ownEntry(core.state.blobs, itemId);
    if (!item || !stored) return null;
    return { item, stored, url: await core.platform.resolveUrl(stored) };
  }

  /** The entry after `itemId` in the presentation's queue: the one Next puts on the Stage. */
  function entryAfter(itemId: string): string | null {
    const { active, queue, index } = core.state.presenting;
    if (!active) return null;
    const at = queue[index] === itemId ? index : queue.indexOf(itemId);
    return at < 0 ? null : (queue[at + 1] ?? null);
  }

  async function nextOf(itemId: string): Promise<StageNext | undefined> {
    const nextId = entryAfter(itemId);
    // Readying the next entry is a courtesy: an entry that cannot be readied is drawn when it comes.
    const next = nextId === null ? null : await storedAddress(nextId).catch(() => null);
    return next ? { kind: next.item.kind, url: next.url } : undefined;
  }

  /** `link` defaults to the link playing now: a new entry is built without one. */
  return async function buildStageState(
    itemId: string | null,
    blank = false,
    page = core.state.presenting.deckPage,
    link = core.state.presenting.link,
  ): Promise<StageState> {
    // Only an entry that is shown needs its address; the rule itself decides what that entry shows.
    const shown = itemId === null || blank ? null : await storedAddress(itemId);
    const state = stageStateOf(core.state, { itemId, blank, deckPage: page, url: shown?.url ?? null, link });
    if (state.url === null || itemId === null) return state;
    const next = await nextOf(itemId);
    return next ? { ...state, next } : state;
  };
}
