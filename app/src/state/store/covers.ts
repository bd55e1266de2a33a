import { loadThumbnails, thumbnailKey, thumbnailTargets } from "../../lib/thumbnails.ts";
import { itemById } from "../selectors/catalogue.ts";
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
export interface CoverOperations {
  /** A view shows the item: a deck's cover is drawn once its bytes are here. */
  wantCover(itemId: string): void;
}

export function startCoverPasses(core: StoreCore, renderDeckCover: DeckCoverRenderer | null): CoverOperations {
  let lastCoverHash: string | null = null;
  const deckAttempts = new Map<string, number>();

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

  if (!renderDeckCover) return { wantCover: () => {} };
  const render = renderDeckCover;
  // Only the decks a view has shown, one page drawn at a time: drawing the first page of every
  // deck of a large library at the end of the first pass took the processor from scrolling and
  // typing for minutes, and held a picture of every deck nobody looked at.
  const wanted = new Set<string>();
  const triedSincePass = new Set<string>();
  let drawing = false;

  function drawNext(): void {
    const state = core.state;
    // Drawing a page takes the processor the transfers need, and behind the gate nobody sees a
    // cover: decks get theirs once the pass has ended.
    if (drawing || !state.manifest || state.sync.running) return;
    for (const itemId of wanted) {
      const item = itemById(state, itemId);
      const key = item && thumbnailKey(item);
      const attempts = key ? (deckAttempts.get(key) ?? 0) : 0;
      if (!item || !key || item.kind !== "deck" || Object.hasOwn(state.thumbnails, key) || attempts >= DECK_COVER_ATTEMPTS) {
        wanted.delete(itemId);
        continue;
      }
      // Mirrored bytes first: a cover drawn before the deck arrived would download it twice.
      const blob = ownEntry(state.blobs, itemId);
      if (ownEntry(state.local.versions, itemId)?.state !== "ready" || !blob || triedSincePass.has(key)) continue;
      deckAttempts.set(key, attempts + 1);
      triedSincePass.add(key);
      drawing = true;
      void (async () => {
        try {
          const url = await render(await core.platform.resolveUrl(blob));
          core.dispatch({ type: "thumbnail", key, url });
        } catch {
          // The deck keeps its labelled placeholder; presenting it reports any real fault.
        } finally {
          drawing = false;
          drawNext();
        }
      })();
      return;
    }
  }

  core.watch((previous, next) => {
    // A deck that could not be drawn gets one more try after the next pass, which may bring new bytes.
    if (previous.sync.running && !next.sync.running) triedSincePass.clear();
    const unchanged =
      previous.manifest === next.manifest &&
      previous.local === next.local &&
      previous.blobs === next.blobs &&
      previous.sync.running === next.sync.running;
    if (!unchanged) drawNext();
  });

  return {
    wantCover(itemId) {
      wanted.add(itemId);
      drawNext();
    },
  };
}
