import type { ManifestItem } from "@orvane/shared";
import { thumbnailKey } from "../../lib/thumbnails.ts";
import type { StageState } from "../../platform/types.ts";
import type { AppState } from "../state.ts";
import { ownEntry } from "../state.ts";
import { stageStateOf } from "../stage-state.ts";
import { itemById } from "./catalogue.ts";

export function selectCurrentItem(state: AppState): ManifestItem | null {
  if (!state.manifest) return null;
  const { active, queue, index } = state.presenting;
  const onStage = active ? queue[index] : undefined;
  if (onStage !== undefined) return itemById(state, onStage);
  return state.selectedItemId === null ? null : itemById(state, state.selectedItemId);
}

/** What the Stage shows during the presentation; the inline Stage and the cockpit's copy draw it. */
export function selectStageState(state: AppState): StageState {
  const { active, blank, deckPage, link } = state.presenting;
  const itemId = active ? (selectCurrentItem(state)?.itemId ?? null) : null;
  return stageStateOf(state, { itemId, blank, deckPage, url: state.stageUrl, link });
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
