import type { ManifestItem } from "@orvane/shared";

export interface StageAnnouncementInput {
  current: ManifestItem | null;
  blank: boolean;
  deckPage: number;
  /** 0 while the deck's length is not known. */
  deckPageCount: number;
  next: ManifestItem | null;
}

/**
 * The sentence a screen reader in the cockpit says whenever the Stage changes: what the client
 * sees now and what comes after it, so the rep never has to look at the shared window.
 */
export function stageAnnouncement({ current, blank, deckPage, deckPageCount, next }: StageAnnouncementInput): string {
  if (current === null) return "Nothing is on the Stage.";
  if (blank) return `The Stage is blank; “${current.title}” comes back when you resume.`;
  const page = current.kind === "deck" ? `, page ${deckPage}${deckPageCount > 0 ? ` of ${deckPageCount}` : ""}` : "";
  const after = next === null ? "It is the last in the run of show." : `Up next: “${next.title}”.`;
  return `On the Stage: “${current.title}”${page}. ${after}`;
}
