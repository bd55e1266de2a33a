import { formatDurationMs, type ArtifactRef, type ManifestItem, type Playability } from "@orvane/shared";
import type { DownloadEntry } from "../../state/state.ts";
import { downloadFailureSentence } from "../downloadFailure.ts";

/** Scores of three are unremarkable; a card prints a judgement only from this score up. */
export const NOTABLE_SCORE = 4;

export interface Judgement {
  label: string;
  help: string;
  score: number;
}

export function presentationArtifact(item: ManifestItem): ArtifactRef | null {
  return item.artifacts.find((artifact) => artifact.id === item.presentationArtifactId) ?? null;
}

export function pagesNote(item: ManifestItem): string | null {
  const pages = presentationArtifact(item)?.pageCount;
  return pages ? `${pages} pages` : null;
}

/** What the cover's corner says: pages for a deck, running time for a video, nothing for a still. */
export function cornerNote(item: ManifestItem): string | null {
  if (item.kind === "deck") return pagesNote(item);
  if (item.kind === "video" && item.runtimeMs > 0) return formatDurationMs(item.runtimeMs);
  return null;
}

export function notableJudgements(item: ManifestItem): Judgement[] {
  const { crowdPleaser, dealCloser } = item.tags.signals;
  const notable: Judgement[] = [];
  if (crowdPleaser !== null && crowdPleaser >= NOTABLE_SCORE) {
    notable.push({ label: "Crowd pleaser", help: "How reliably this lands with any room", score: crowdPleaser });
  }
  if (dealCloser !== null && dealCloser >= NOTABLE_SCORE) {
    notable.push({ label: "Deal closer", help: "How often this moves a deal forward", score: dealCloser });
  }
  return notable;
}

export function transferKeyOf(item: ManifestItem): string {
  return `${item.itemId}:${item.currentVersionId}`;
}

export function isInFlight(transfer: DownloadEntry | null): transfer is DownloadEntry {
  return transfer !== null && (transfer.phase === "queued" || transfer.phase === "downloading");
}

export function transferPercent(transfer: DownloadEntry): number {
  return transfer.totalBytes > 0 ? Math.round((transfer.bytesDone / transfer.totalBytes) * 100) : 0;
}

export interface CardFlag {
  text: string;
  tooltip: string | null;
  tone: "warn" | "danger" | "plain";
}

/** The one piece of news a card may carry; a bare cover means mirrored or about to be. */
export function cardFlag(playability: Playability, transfer: DownloadEntry | null): CardFlag | null {
  if (playability === "stale") {
    return {
      text: "Outdated",
      tooltip: "These are older bytes than the studio has. It will still present; the update is already on its way.",
      tone: "warn",
    };
  }
  if (transfer?.phase === "failed") return { text: "Failed", tooltip: downloadFailureSentence(transfer.error || "Download failed"), tone: "danger" };
  if (isInFlight(transfer)) return { text: `${transferPercent(transfer)}%`, tooltip: null, tone: "plain" };
  return null;
}
