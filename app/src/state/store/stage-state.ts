import type { ManifestItem, StageNext } from "@orvane/shared";
import { emptyStageState, type StageState, type StoredBlob } from "../../platform/types.ts";
import { ownEntry } from "../state.ts";
import type { StoreCore } from "./core.ts";

/**
 * Builds what the Stage is to show for an item: blank without one, blank but named when the item
 * has no stored file here, otherwise the stored file's displayable address, with the address of
 * the entry after it in the presentation so that the Stage can ready that one while this shows.
 */
export function stageStateBuilder(core: StoreCore) {
  async function storedAddress(itemId: string): Promise<{ item: ManifestItem; stored: StoredBlob; url: string } | null> {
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

  return async function buildStageState(itemId: string | null, blank = false, page = core.state.presenting.deckPage): Promise<StageState> {
    const blankState: StageState = { ...emptyStageState, deckPage: page };
    if (itemId === null) return blankState;
    const item = core.state.manifest?.items.find((candidate) => candidate.itemId === itemId) ?? null;
    // A blank keeps naming the item and its page, so the Stage resumes the same deck on the same page.
    if (blank) return { ...blankState, itemId, kind: item?.kind ?? null };
    const shown = await storedAddress(itemId);
    if (!shown) return { ...blankState, itemId, title: item?.title ?? null };
    const { stored, url } = shown;
    const artifact = shown.item.artifacts.find((candidate) => candidate.id === shown.item.presentationArtifactId) ?? null;
    const state: StageState = {
      blank: false,
      kind: shown.item.kind,
      itemId,
      title: shown.item.title,
      url,
      mime: stored.mime || artifact?.mime || "",
      pageCount: artifact?.pageCount ?? null,
      deckPage: page,
      cueInMs: null,
      cueOutMs: null,
      stale: stored.versionId !== shown.item.currentVersionId,
    };
    const next = await nextOf(itemId);
    return next ? { ...state, next } : state;
  };
}
