import { loadThumbnails, thumbnailKey, thumbnailTargets } from "../../lib/thumbnails.ts";
import { ownEntry } from "../state.ts";
import type { StoreCore } from "./core.ts";

/** Renders page 1 of the deck at the address to an image and answers the image's address. */
export type DeckCoverRenderer = (address: string) => Promise<string>;

/** Tries per deck cover, so an unrenderable deck does not burn a processor core in a loop. */
const DECK_COVER_ATTEMPTS = 2;

async function fetchImage(url: string): Promise<Blob> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`Thumbnail request failed: ${response.status}`);
  return response.blob();
}

/**
 * Covers are cosmetic: fetched once per catalogue content, rendered for decks once their bytes are
 * here, never persisted, and no failure ever raises a message.
 */
export function startCoverPasses(core: StoreCore, renderDeckCover: DeckCoverRenderer | null): void {
  let lastCoverHash: string | null = null;
  const deckAttempts = new Map<string, number>();
  const rendering = new Set<string>();

  core.watch((previous, next) => {
    const { manifest } = next;
    if (!manifest || manifest === previous.manifest || manifest.contentHash === lastCoverHash) return;
    lastCoverHash = manifest.contentHash;
    void loadThumbnails(
      thumbnailTargets(manifest.items),
      {
        grant: (artifactId) => core.api.getDownloadGrant(artifactId),
        fetchImage,
        toAddress: (image) => URL.createObjectURL(image),
        onLoaded: (key, url) => core.dispatch({ type: "thumbnail", key, url }),
      },
      { isLoaded: (key) => Object.hasOwn(core.state.thumbnails, key) },
    );
  });

  if (!renderDeckCover) return;
  core.watch((previous, next) => {
    const unchanged =
      previous.manifest === next.manifest &&
      previous.local === next.local &&
      previous.blobs === next.blobs &&
      previous.thumbnails === next.thumbnails &&
      previous.sync.running === next.sync.running;
    // Drawing a page takes the processor the transfers need, and behind the gate nobody sees a
    // cover: decks get theirs once the pass has ended.
    if (unchanged || !next.manifest || next.sync.running) return;
    for (const item of next.manifest.items) {
      if (item.kind !== "deck") continue;
      const key = thumbnailKey(item);
      const blob = ownEntry(next.blobs, item.itemId);
      const attempts = deckAttempts.get(key) ?? 0;
      // Mirrored bytes first: a cover rendered before the deck arrived would download it twice.
      if (ownEntry(next.local.versions, item.itemId)?.state !== "ready" || !blob) continue;
      if (Object.hasOwn(next.thumbnails, key) || attempts >= DECK_COVER_ATTEMPTS || rendering.has(key)) continue;
      deckAttempts.set(key, attempts + 1);
      rendering.add(key);
      void (async () => {
        try {
          const url = await renderDeckCover(await core.platform.resolveUrl(blob));
          core.dispatch({ type: "thumbnail", key, url });
        } catch {
          // The deck keeps its labelled placeholder; presenting it reports any real fault.
        } finally {
          rendering.delete(key);
        }
      })();
    }
  });
}
