import type { ManifestItem } from "@orvane/shared";
import { useEffect } from "react";
import { thumbnailKey } from "../../lib/thumbnails.ts";
import { ownEntry, type AppState } from "../../state/state.ts";
import { useAppSelector, usePresenterStore } from "../../state/store/react.ts";

function coverOf(state: AppState, item: ManifestItem | null): string | null {
  return item ? (ownEntry(state.thumbnails, thumbnailKey(item)) ?? null) : null;
}

/** The item's cover; a deck's is asked for while a view shows it, so only decks somebody sees are drawn. */
export function useCover(item: ManifestItem | null): string | null {
  const store = usePresenterStore();
  const cover = useAppSelector((state) => coverOf(state, item));
  const missingDeck = item?.kind === "deck" && cover === null ? item.itemId : null;
  useEffect(() => {
    if (missingDeck !== null) store.wantCover(missingDeck);
  }, [store, missingDeck]);
  return cover;
}
