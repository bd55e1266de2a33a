import type { ManifestItem } from "@orvane/shared";
import { thumbnailKey } from "../../lib/thumbnails.ts";
import type { StageState } from "../../platform/types.ts";
import type { AppState } from "../state.ts";
import { ownEntry } from "../state.ts";
import { itemById } from "./catalogue.ts";

export function selectCurrentItem(state: AppState): ManifestItem | null {
  if (!state.manifest) return null;
  const { active, queue, index } = state.presenting;
  const onStage = active ? queue[index] : undefined;
  if (onStage !== undefined) return itemById(state, onStage);
  return state.selectedItemId === null ? null : itemById(state, state.selectedItemId);
}

function presentationArtifactOf(item: ManifestItem) {
  return item.artifacts.find((artifact) => artifact.id === item.presentationArtifactId) ?? null;
}

/** What the Stage shows for the state's current item; the inline Stage and the cockpit's copy draw it. */
export function selectStageState(state: AppState): StageState {
  const item = selectCurrentItem(state);
  const artifact = item && presentationArtifactOf(item);
  const stored = item ? ownEntry(state.blobs, item.itemId) : undefined;
  return {
    blank: state.presenting.blank || item === null,
    kind: item?.kind ?? null,
    itemId: item?.itemId ?? null,
    title: item?.title ?? null,
    url: state.stageUrl,
    mime: artifact?.mime ?? null,
    pageCount: artifact?.pageCount ?? null,
    deckPage: state.presenting.deckPage,
    cueInMs: null,
    cueOutMs: null,
    stale: item !== null && (!stored || stored.versionId !== item.currentVersionId),
  };
}

export interface UpNext {
  item: ManifestItem;
  /** The item's cover, or null while it has none. */
  cover: string | null;
}

/** The entry after the one on the Stage, with its cover, for the rep to glance at. */
export function selectUpNext(state: AppState): UpNext | null {
  const { active, queue, index } = state.presenting;
  const nextId = active ? queue[index + 1] : undefined;
  const item = nextId === undefined ? null : itemById(state, nextId);
  if (!item) return null;
  return { item, cover: ownEntry(state.thumbnails, thumbnailKey(item)) ?? null };
}
