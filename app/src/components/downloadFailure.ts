// A failed transfer carries the platform's own text ("network error: Failed to fetch", "server
// returned 404"): exact for a log, no help to a rep minutes before a call. What the rep reads is
// what happened and what to do, in a sentence. A message that already is one (the server's own
// refusal of a download link) is shown as it stands.

const TRY_AGAIN = "Try again; if it keeps happening, tell the studio.";

const SENTENCES: readonly { prefix: string; sentence: string }[] = [
  { prefix: "network error:", sentence: "The connection dropped before the file arrived. Check this laptop’s network, then try again." },
  { prefix: "server returned", sentence: `The library server would not hand over the file. ${TRY_AGAIN}` },
  { prefix: "checksum mismatch:", sentence: `What arrived was not the file the studio published, so it was thrown away. ${TRY_AGAIN}` },
  { prefix: "file system error:", sentence: "The file could not be saved on this laptop. Make some room on its disk, then try again." },
  { prefix: "database error:", sentence: "The file arrived but this laptop could not record it. Try again." },
  { prefix: "could not store the file", sentence: "The file could not be saved on this laptop. Make some room on its disk, then try again." },
  { prefix: "download cancelled", sentence: "The download was stopped before it finished. The next sync starts it again." },
];

/** What the rep reads about a transfer that failed with `error`. */
export function downloadFailureSentence(error: string): string {
  const text = error.trim();
  const known = SENTENCES.find(({ prefix }) => text.startsWith(prefix));
  if (known) return known.sentence;
  if (/^\p{Lu}/u.test(text)) return text;
  return `This file could not be fetched. ${TRY_AGAIN}`;
}
