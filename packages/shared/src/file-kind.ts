import type { ItemKind } from "./domain.ts";

export const KIND_BY_EXTENSION: Readonly<Record<string, ItemKind>> = {
  ".mp4": "video",
  ".m4v": "video",
  ".mov": "video",
  ".webm": "video",
  ".mkv": "video",
  ".png": "image",
  ".jpg": "image",
  ".jpeg": "image",
  ".webp": "image",
  ".avif": "image",
  ".pdf": "deck",
  ".pptx": "deck",
  ".odp": "deck",
  ".key": "deck",
};

/** Only the last path component counts, whichever separator the uploading machine used. */
export function extensionOf(filename: string | null | undefined): string {
  const base = (filename ?? "").split(/[/\\]/).pop() ?? "";
  const dot = base.lastIndexOf(".");
  return dot <= 0 ? "" : base.slice(dot).toLowerCase();
}

/** Prefix tests on purpose: a type we cannot play is still better information than none. */
export function kindForMime(mime: string | null | undefined): ItemKind | null {
  if (!mime) return null;
  const type = (mime.toLowerCase().split(";")[0] ?? "").trim();
  if (type.startsWith("video/")) return "video";
  if (type.startsWith("image/")) return "image";
  if (
    type === "application/pdf" ||
    type.endsWith("presentationml.presentation") ||
    type === "application/vnd.oasis.opendocument.presentation" ||
    type === "application/vnd.apple.keynote"
  ) {
    return "deck";
  }
  return null;
}

/**
 * The name goes first: MIME types are often empty (an unregistered `.key` or `.mkv`, or a
 * folder import), and one order everywhere keeps an item from disagreeing with itself.
 */
export function kindForFile(filename: string | null | undefined, mime?: string | null): ItemKind | null {
  const extension = extensionOf(filename);
  if (Object.hasOwn(KIND_BY_EXTENSION, extension)) return KIND_BY_EXTENSION[extension] ?? null;
  return kindForMime(mime);
}
