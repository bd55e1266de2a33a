import { emptyStageState } from "@orvane/shared";
import type { StageState } from "../platform/types.ts";
import type { AppState } from "./state.ts";
import { ownEntry } from "./state.ts";

/** What is asked of the Stage: which entry, whether blanked, on which page, from which address. */
export interface StageRequest {
  itemId: string | null;
  blank: boolean;
  deckPage: number;
  /** The stored file's displayable address, as the platform resolved it; null when it has none. */
  url: string | null;
  /** The deck link playing in place of the page, or null. */
  link: string | null;
}

/**
 * The one rule for what the Stage shows, read by the window shared with the client and by the
 * cockpit's copy of it alike, so the rep never watches something the client does not see.
 *
 * Blank without an entry. Blanked, it keeps naming the entry and its kind so the Stage resumes the
 * same deck on the same page, but nothing more about it crosses to the shared window. An entry
 * with no stored file here is blank but named. Otherwise the stored file is shown with its own
 * mime (the bytes on the laptop, whatever the catalogue says of the artifact), marked stale when
 * it is a superseded version.
 */
export function stageStateOf(state: AppState, request: StageRequest): StageState {
  const { itemId, deckPage, url } = request;
  const blankState: StageState = { ...emptyStageState, deckPage };
  if (itemId === null) return blankState;
  const item = state.manifest?.items.find((candidate) => candidate.itemId === itemId) ?? null;
  if (request.blank) return { ...blankState, itemId, kind: item?.kind ?? null };
  const stored = ownEntry(state.blobs, itemId);
  if (!item || !stored || url === null) return { ...blankState, itemId, title: item?.title ?? null };
  const artifact = item.artifacts.find((candidate) => candidate.id === item.presentationArtifactId) ?? null;
  return {
    blank: false,
    kind: item.kind,
    itemId,
    title: item.title,
    url,
    mime: stored.mime || artifact?.mime || "",
    pageCount: artifact?.pageCount ?? null,
    deckPage,
    cueInMs: null,
    cueOutMs: null,
    stale: stored.versionId !== item.currentVersionId,
    ...(item.kind === "deck" && request.link !== null ? { link: request.link } : {}),
  };
}
