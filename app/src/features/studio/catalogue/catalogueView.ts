import { thumbnailKeyFor } from "../../../lib/thumbnails.ts";
import type { StudioItem } from "../../../state/store/studio.ts";

export type CatalogueFilter = "all" | "live" | "draft" | "nofile" | "removed";

/**
 * Removed items are absent from the ordinary list, so that chip asks the server for them by
 * status; the others narrow what was loaded.
 */
export const CATALOGUE_CHIPS: readonly { id: CatalogueFilter; label: string; keeps: (item: StudioItem) => boolean }[] = [
  { id: "all", label: "Everything", keeps: () => true },
  { id: "live", label: "Live for reps", keeps: (item) => item.status === "published" },
  { id: "draft", label: "Drafts", keeps: (item) => item.status === "draft" },
  { id: "nofile", label: "No file yet", keeps: (item) => !item.hasMedia },
  { id: "removed", label: "Removed", keeps: () => true },
];

export function serverQuery(filter: CatalogueFilter): Record<string, string> {
  return filter === "removed" ? { status: "archived" } : {};
}

/** The items the chip keeps whose title or summary holds the search text, in any letter case. */
export function shownItems(items: readonly StudioItem[], filter: CatalogueFilter, query: string): StudioItem[] {
  const chip = CATALOGUE_CHIPS.find((entry) => entry.id === filter)!;
  const needle = query.trim().toLowerCase();
  return items.filter(
    (item) => chip.keeps(item) && (needle === "" || `${item.title} ${item.summary ?? ""}`.toLowerCase().includes(needle)),
  );
}

/** The head's paragraph: the server's true total, even when only part of it was loaded. */
export function catalogueHeadline(
  total: number,
  loaded: number | null,
  shown: number,
  filter: CatalogueFilter,
): string {
  const count = `${total} ${total === 1 ? "item" : "items"}`;
  const showing = loaded !== null && shown !== loaded ? ` · showing ${shown}` : "";
  const tail =
    filter === "removed"
      ? " These are out of the catalogue, so reps no longer see them. Their files and their watch history are kept — open one to put it back."
      : " Tagging here is what makes the filters work for reps; judgement is what makes guided mode work.";
  return `${count}${showing}.${tail}`;
}

export function emptyCatalogueText(filter: CatalogueFilter, query: string): string {
  return filter === "removed" && query.trim() === ""
    ? "Nothing has been taken out of the catalogue. Anything you remove appears here, so it is never gone for good."
    : "No item matches this view. Try another chip, or clear the search.";
}

/** A deck's cover rendered on this laptop comes first; the server's signed cover otherwise. */
export function catalogueCover(item: StudioItem, localCovers: Readonly<Record<string, string>>): string | null {
  if (item.versionId && item.presentationArtifactId) {
    const key = thumbnailKeyFor(item.id, item.versionId, item.presentationArtifactId);
    if (Object.hasOwn(localCovers, key)) return localCovers[key]!;
  }
  return item.coverUrl;
}
