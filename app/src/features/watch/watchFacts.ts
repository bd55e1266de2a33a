import {
  SCORE_SIGNAL_KEYS,
  SIGNAL_FIELDS,
  formatBytes,
  formatDurationMs,
  formatRelative,
  humanize,
  type ManifestItem,
  type Playability,
} from "@orvane/shared";
import { pagesNote, presentationArtifact } from "../../components/media/cardFacts.ts";

/** What a rep checks before deciding: version, kind, size, length, age. */
export function watchFacts(item: ManifestItem, now: number = Date.now()): string {
  const facts = [`v${item.versionNo}`, humanize(item.kind)];
  const artifact = presentationArtifact(item);
  if (artifact) facts.push(formatBytes(artifact.sizeBytes));
  if (item.kind === "deck") facts.push(pagesNote(item) ?? "deck");
  else if (item.runtimeMs > 0) facts.push(formatDurationMs(item.runtimeMs));
  if (item.updatedAt) facts.push(`updated ${formatRelative(item.updatedAt, now)}`);
  return facts.join(" · ");
}

export function canPresent(playability: Playability): boolean {
  return playability === "ready" || playability === "stale";
}

/** Said only when the copy on the laptop is not the current one. */
export function copyNotice(playability: Playability): string | null {
  if (playability === "ready") return null;
  if (playability === "stale") {
    return "The copy on this laptop is an older version. It still presents; the newer one is already on its way.";
  }
  return "Still arriving on this laptop. It will be here in a moment — everything published mirrors itself.";
}

export interface Meter {
  key: string;
  label: string;
  help: string;
  value: number;
}

/** One meter per score somebody has given, in the descriptors' order. */
export function scoreMeters(item: ManifestItem): Meter[] {
  return SCORE_SIGNAL_KEYS.flatMap((key) => {
    const value = item.tags.signals[key];
    const field = SIGNAL_FIELDS.find((descriptor) => descriptor.key === key);
    return value === null || !field ? [] : [{ key, label: field.label, help: field.help, value }];
  });
}
