import type { ManifestItem } from "@orvane/shared";
import type { AppState } from "../state.ts";
import { compareText, itemsById, lastAnswer, toRow, type LibraryRow } from "./catalogue.ts";

function shared(a: readonly string[], b: readonly string[]): number {
  return a.filter((value) => b.includes(value)).length;
}

/** Relevance first; readiness is worth one point, never enough to outrank relevance. */
export function affinity(target: ManifestItem, candidate: ManifestItem, candidateReady: boolean): number {
  const t = target.tags;
  const c = candidate.tags;
  return (
    3 * shared(t.facets.sectors, c.facets.sectors) +
    2 * shared(t.facets.serviceLines, c.facets.serviceLines) +
    shared(t.facets.regions, c.facets.regions) +
    shared(t.signals.audienceFit, c.signals.audienceFit) +
    shared(t.signals.answersObjection, c.signals.answersObjection) +
    (target.kind === candidate.kind ? 1 : 0) +
    (candidateReady ? 1 : 0)
  );
}

export function relatedItems(state: AppState, itemId: string, limit = 8): LibraryRow[] {
  return related(state.manifest, state.local, state.blobs, itemId, limit);
}

const related = lastAnswer(
  (manifest: AppState["manifest"], local: AppState["local"], blobs: AppState["blobs"], itemId: string, limit: number): LibraryRow[] => {
    const target = manifest ? (itemsById(manifest.items).get(itemId) ?? null) : null;
    if (!manifest || !target) return [];
    return manifest.items
      .filter((item) => item.itemId !== itemId)
      .map((item) => {
        const row = toRow({ local, blobs }, item);
        return { row, score: affinity(target, item, row.playability === "ready") };
      })
      .sort((a, b) => b.score - a.score || compareText(a.row.item.title, b.row.item.title))
      .slice(0, limit)
      .map(({ row }) => row);
  },
);
