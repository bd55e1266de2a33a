import { humanize, type ManifestItem } from "@orvane/shared";

/**
 * Text as the search compares it: lower case, without accents, so that "cafe" finds "Café" and
 * "ZURICH" finds "Zürich". Letters that decompose drop their marks; the rest stay as they are.
 */
export function foldForSearch(text: string): string {
  return text.normalize("NFD").replace(/\p{Mark}/gu, "").toLowerCase();
}

// What the search reads, folded once per item rather than once per item per keystroke.
const haystacks = new WeakMap<ManifestItem, string>();

/**
 * The title, the summary and every facet value the item carries, both as tagged ("healthcare",
 * "saudi-arabia") and as shown ("Saudi Arabia"), all folded. Never the client: a match on a
 * field nobody can see would look arbitrary.
 */
function haystackOf(item: ManifestItem): string {
  let text = haystacks.get(item);
  if (text === undefined) {
    const values = Object.values(item.tags.facets).flat().map(String);
    text = foldForSearch([item.title, item.summary ?? "", ...values, ...values.map(humanize)].join("\n"));
    haystacks.set(item, text);
  }
  return text;
}

/** Whether the item holds the query, already folded with `foldForSearch` and trimmed; an empty one holds everywhere. */
export function matchesSearch(item: ManifestItem, foldedQuery: string): boolean {
  return foldedQuery === "" || haystackOf(item).includes(foldedQuery);
}
