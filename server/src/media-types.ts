import { extensionOf, KIND_BY_EXTENSION } from "@orvane/shared";

/** What a browser or a desktop OS calls the files the file-kind rules place, and nothing else. */
const ACCEPTED_MEDIA_TYPES: ReadonlySet<string> = new Set([
  "video/mp4",
  "video/x-m4v",
  "video/quicktime",
  "video/webm",
  "video/x-matroska",
  "video/matroska",
  "image/png",
  "image/jpeg",
  "image/webp",
  "image/avif",
  "application/pdf",
  "application/vnd.openxmlformats-officedocument.presentationml.presentation",
  "application/vnd.apple.keynote",
  "application/x-iwork-keynote-sffkey",
]);

/** What an operating system reports for a file it has no type for (a `.key` or `.mkv` it never registered). */
export const UNTYPED = "application/octet-stream";

/** Lower case, parameters dropped: the form stored and served. */
export function essenceOf(mime: string): string {
  return mime.split(";")[0]!.trim().toLowerCase();
}

/**
 * Accepts one of the known media types, or an untyped file whose name the file-kind rules know.
 * Anything else (pages, scripts, SVG drawings) is not a presentation and would run on our origin.
 */
export function acceptedMediaType(filename: string, mime: string): string | null {
  const essence = essenceOf(mime);
  if (ACCEPTED_MEDIA_TYPES.has(essence)) return essence;
  if (essence === UNTYPED && Object.hasOwn(KIND_BY_EXTENSION, extensionOf(filename))) return UNTYPED;
  return null;
}

/** Files stored before types were checked are served as plain bytes unless their type is known. */
export function servedMediaType(mime: string): string {
  const essence = essenceOf(mime);
  return ACCEPTED_MEDIA_TYPES.has(essence) ? essence : UNTYPED;
}
