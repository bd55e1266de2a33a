/** What the server derives for each kind when the board does not say what is still missing. */
const ROLES_MADE_FOR: ReadonlyMap<string, readonly string[]> = new Map([
  ["video", ["proxy", "thumbnail"]],
  ["image", ["thumbnail"]],
  ["deck", ["rendition"]],
]);

const ROLE_WORDS: ReadonlyMap<string, string> = new Map([
  ["proxy", "the 1080p proxy"],
  ["thumbnail", "the thumbnail"],
  ["rendition", "the PDF rendition"],
  ["poster", "the poster"],
  ["source", "the master"],
]);

function joinedAsSentence(words: readonly string[]): string {
  if (words.length <= 1) return words.join("");
  return `${words.slice(0, -1).join(", ")} and ${words.at(-1)}`;
}

/** One line for a conversion the server still owes: which file, and what it is being turned into. */
export function describeConversion(entry: {
  kind: string;
  sourceFilename: string | null;
  missing: readonly string[];
}): string {
  const targets = entry.missing.length > 0 ? entry.missing : (ROLES_MADE_FOR.get(entry.kind) ?? []);
  const made =
    targets.length > 0
      ? joinedAsSentence(targets.map((role) => ROLE_WORDS.get(role) ?? `the ${role}`))
      : "what reps cannot play yet";
  return entry.sourceFilename ? `${entry.sourceFilename} → ${made}` : `→ ${made}`;
}
