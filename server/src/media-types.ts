import { extensionOf } from "@orvane/shared";

/** The type of each file name the file-kind rules place. */
const TYPE_BY_EXTENSION: Readonly<Record<string, string>> = {
  ".mp4": "video/mp4",
  ".m4v": "video/x-m4v",
  ".mov": "video/quicktime",
  ".webm": "video/webm",
  ".mkv": "video/x-matroska",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".jpeg": "image/jpeg",
  ".webp": "image/webp",
  ".avif": "image/avif",
  ".pdf": "application/pdf",
  ".pptx": "application/vnd.openxmlformats-officedocument.presentationml.presentation",
  ".key": "application/vnd.apple.keynote",
  ".odp": "application/vnd.oasis.opendocument.presentation",
};

/** What browsers and desktop systems call those files, and nothing else: no pages, no drawings that carry script. */
const ACCEPTED_MEDIA_TYPES: ReadonlySet<string> = new Set([
  ...Object.values(TYPE_BY_EXTENSION),
  "video/matroska",
  "application/x-iwork-keynote-sffkey",
]);

const UNTYPED = "application/octet-stream";

/** Lower case, parameters dropped. */
function essenceOf(mime: string): string {
  return mime.split(";")[0]!.trim().toLowerCase();
}

/**
 * The type an upload is stored and served with: one of the known media types as sent, else the
 * type of the file's name when the file-kind rules know the name (a system may call a `.key` file
 * a PGP key, or send nothing), else null: the file is not a presentation and is refused.
 */
export function acceptedMediaType(filename: string, mime: string): string | null {
  const essence = essenceOf(mime);
  if (ACCEPTED_MEDIA_TYPES.has(essence)) return essence;
  const extension = extensionOf(filename);
  return Object.hasOwn(TYPE_BY_EXTENSION, extension) ? TYPE_BY_EXTENSION[extension]! : null;
}

/** Files stored before types were checked are served as plain bytes unless their type is known. */
export function servedMediaType(mime: string): string {
  const essence = essenceOf(mime);
  return ACCEPTED_MEDIA_TYPES.has(essence) ? essence : UNTYPED;
}
