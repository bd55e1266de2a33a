import { formatDurationMs, type ItemKind, type Measurements, type PurgeResult } from "@orvane/shared";

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

function isPdf(file: { name: string; type: string }): boolean {
  return file.type === "application/pdf" || file.name.toLowerCase().endsWith(".pdf");
}

/** What the server still has to do once a master of this kind has landed; null when nothing. */
function workLeft(kind: ItemKind, file: { name: string; type: string }): string | null {
  if (kind === "video") return "encoding the 1080p version reps stream";
  if (kind === "image") return "making its thumbnail";
  if (kind === "deck") return isPdf(file) ? null : "turning it into a PDF";
  return null;
}

/** Only what was measured, in brackets after a space; never a number that was not measured. */
export function measuredClause(measured: Measurements): string {
  const parts: string[] = [];
  if (measured.durationMs) parts.push(formatDurationMs(measured.durationMs));
  if (measured.pageCount !== null) parts.push(plural(measured.pageCount, "page", "pages"));
  if (measured.width !== null && measured.height !== null) parts.push(`${measured.width}×${measured.height}`);
  return parts.length > 0 ? ` (${parts.join(" · ")})` : "";
}

export function uploadNotice(kind: ItemKind, file: { name: string; type: string }, measured: Measurements): string {
  const article = /^[aeiou]/i.test(kind) ? "an" : "a";
  const landed = `Uploaded as ${article} ${kind}${measuredClause(measured)}.`;
  const work = workLeft(kind, file);
  return work
    ? `${landed} The server is ${work} — it appears in the library when that is done.`
    : `${landed} Nothing needs converting: this file is already what a rep reads, so it is in the library now.`;
}

/** The sentences of the destroy report after the title, which the page sets in bold. */
export function purgeReport(result: PurgeResult): { gone: string; history: string; devices: string; filesLeft: string | null } {
  return {
    gone: ` is gone: ${plural(result.versions, "version", "versions")} and ${plural(result.files, "file", "files")} removed from storage.`,
    history:
      result.viewings > 0
        ? `The ${plural(result.viewings, "record", "records")} of it being shown went with it.`
        : "It had never been shown in a meeting, so no history was lost.",
    devices:
      result.devices === 1
        ? "The one active laptop deletes their own copies on their next sync."
        : result.devices > 1
          ? `The ${result.devices} active laptops delete their own copies on their next sync.`
          : "No active device is left to hold a copy.",
    filesLeft:
      result.filesLeft > 0
        ? `${plural(result.filesLeft, "file", "files")} could not be removed from storage. The item is out of the catalogue regardless; what is left is bytes nothing points at any more, and worth clearing by hand.`
        : null,
  };
}
