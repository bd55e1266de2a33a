import { emptyStageState, type StageState } from "../../platform/types.ts";
import { ownEntry } from "../state.ts";
import type { StoreCore } from "./core.ts";

/**
 * Builds what the Stage is to show for an item: blank without one, blank but named when the item
 * has no stored file here, otherwise the stored file's displayable address.
 */
export function stageStateBuilder(core: StoreCore) {
  return async function buildStageState(itemId: string | null, blank = false, page = core.state.presenting.deckPage): Promise<StageState> {
    const blankState: StageState = { ...emptyStageState, deckPage: page };
    if (itemId === null) return blankState;
    const item = core.state.manifest?.items.find((candidate) => candidate.itemId === itemId) ?? null;
    // A blank keeps naming the item and its page, so the Stage resumes the same deck on the same page.
    if (blank) return { ...blankState, itemId, kind: item?.kind ?? null };
    const stored = ownEntry(core.state.blobs, itemId);
    if (!item || !stored) return { ...blankState, itemId, title: item?.title ?? null };
    const url = await core.platform.resolveUrl(stored);
    const artifact = item.artifacts.find((candidate) => candidate.id === item.presentationArtifactId) ?? null;
    return {
      blank: false,
      kind: item.kind,
      itemId,
      title: item.title,
      url,
      mime: stored.mime || artifact?.mime || "",
      pageCount: artifact?.pageCount ?? null,
      deckPage: page,
      cueInMs: null,
      cueOutMs: null,
      stale: stored.versionId !== item.currentVersionId,
    };
  };
}
