import type { ManifestItem } from "@orvane/shared";
import { pickThumbnailArtifact } from "@orvane/shared";

const DEFAULT_CONCURRENCY = 4;

/** A cover to fetch: the thumbnail or poster artifact, filed under the item's thumbnail key. */
export interface ThumbnailTarget {
  key: string;
  artifactId: string;
}

export interface ThumbnailDependencies {
  /** A short-lived address for the artifact's bytes. */
  grant(artifactId: string): Promise<{ url: string }>;
  fetchImage(url: string): Promise<Blob>;
  /** An address the page can show for the fetched image. */
  toAddress(image: Blob): string;
  onLoaded(key: string, address: string): void;
}

export interface ThumbnailOptions {
  concurrency?: number;
  isLoaded?: (key: string) => boolean;
}

/**
 * Keyed by the presentation file, not the thumbnail file: a new version or a swapped file changes
 * the key, so an old picture never sits in front of new bytes.
 */
export function thumbnailKeyFor(itemId: string, versionId: string, presentationArtifactId: string): string {
  return `${itemId}:${versionId}:${presentationArtifactId}:thumb`;
}

export function thumbnailKey(item: ManifestItem): string {
  return thumbnailKeyFor(item.itemId, item.currentVersionId, item.presentationArtifactId);
}

/** The shell's file-name part for an id: letters, digits and "-" kept, every other byte as "_xx". */
export function fileSegment(id: string): string {
  let segment = "";
  for (const byte of new TextEncoder().encode(id)) {
    const char = String.fromCharCode(byte);
    segment += /[A-Za-z0-9-]/.test(char) ? char : `_${byte.toString(16).padStart(2, "0")}`;
  }
  return segment;
}

/**
 * Matches both shapes in the cover map: thumbnail keys, and the storage handles of thumbnails that
 * arrived with a download. Those files are named after the item's file segment and "__"; files
 * stored by older builds are named after the bare item id and "-" or ":".
 */
export function thumbnailKeyBelongsTo(key: string, itemId: string): boolean {
  if (key.startsWith(`${itemId}:`)) return true;
  const fileName = key.slice(Math.max(key.lastIndexOf("/"), key.lastIndexOf("\\")) + 1);
  if (fileName.startsWith(`${fileSegment(itemId)}__`)) return true;
  return !fileName.includes("__") && (fileName.startsWith(`${itemId}-`) || fileName.startsWith(`${itemId}:`));
}

export function thumbnailTargets(items: readonly ManifestItem[]): ThumbnailTarget[] {
  return items.flatMap((item) => {
    const artifact = pickThumbnailArtifact(item.artifacts);
    return artifact ? [{ key: thumbnailKey(item), artifactId: artifact.id }] : [];
  });
}

/** Fetches covers a few at a time. Covers are cosmetic: a failure is silent and not retried. */
export async function loadThumbnails(
  targets: readonly ThumbnailTarget[],
  deps: ThumbnailDependencies,
  options: ThumbnailOptions = {},
): Promise<number> {
  const isLoaded = options.isLoaded;
  const queue = isLoaded ? targets.filter((target) => !isLoaded(target.key)) : [...targets];
  if (queue.length === 0) return 0;
  let cursor = 0;
  let loaded = 0;
  const worker = async (): Promise<void> => {
    for (let target = queue[cursor++]; target; target = queue[cursor++]) {
      try {
        const { url } = await deps.grant(target.artifactId);
        const image = await deps.fetchImage(url);
        deps.onLoaded(target.key, deps.toAddress(image));
        loaded += 1;
      } catch {
        // A missing cover never produces a message.
      }
    }
  };
  const workers = Math.max(1, Math.min(options.concurrency ?? DEFAULT_CONCURRENCY, queue.length));
  await Promise.all(Array.from({ length: workers }, worker));
  return loaded;
}
