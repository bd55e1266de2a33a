import { FACET_FIELD_RULES, type ItemFacets, type ManifestItem } from "@orvane/shared";

// Printable ASCII has nothing to decompose and no marks to drop; anything else takes the long way.
const BEYOND_ASCII = /[^\t\n\r -~]/;

/**
 * Text as the search compares it: lower case, without accents, so that "cafe" finds "Café" and
 * "ZURICH" finds "Zürich". Letters that decompose drop their marks; the rest stay as they are.
 */
export function foldForSearch(text: string): string {
  // Normalising costs several times what lower-casing does, and most catalogue text is ASCII.
  if (!BEYOND_ASCII.test(text)) return text.toLowerCase();
  return text.normalize("NFD").replace(/\p{Mark}/gu, "").toLowerCase();
}

/** What one item's search text was folded from, so a catalogue that keeps the item keeps its text. */
interface Entry {
  title: string;
  summary: string | null;
  facets: string;
  folded: string;
}

/** Every item's folded search text, ready to match against a folded query. */
export interface SearchIndex {
  /** The ids of the items that hold the query, already folded with `foldForSearch`, trimmed and not empty. */
  matching(foldedQuery: string): ReadonlySet<string>;
}

const TAGGED = Object.keys(FACET_FIELD_RULES) as (keyof ItemFacets)[];

function facetText(item: ManifestItem): string {
  const { facets } = item.tags;
  let text = "";
  for (const key of TAGGED) for (const value of facets[key]) text += `${value}\n`;
  return text;
}

/**
 * The title, the summary and every facet value the item carries, both as tagged ("healthcare",
 * "saudi-arabia") and as shown ("Saudi Arabia"), all folded. Never the client: a match on a
 * field nobody can see would look arbitrary. Facet values are lower-case slugs already, so their
 * shown form folds to the slug with spaces for its dashes.
 */
function entryOf(item: ManifestItem, facets: string): Entry {
  // Folded as one text, so the index holds one flat string per item rather than joined pieces
  // that the first keystroke would have to copy together.
  const folded = foldForSearch(`${item.title}\n${item.summary ?? ""}\n${facets}${facets.replaceAll("-", " ")}`);
  return { title: item.title, summary: item.summary, facets, folded };
}

/**
 * The index of a catalogue, built a slice at a time. Every refresh brings the catalogue as new
 * objects, so an item is known again by its id and the texts it was folded from: folding is the
 * dear part, and a refresh changes a handful of items out of thousands.
 */
class IndexBuild {
  readonly byId = new Map<string, Entry>();
  private next = 0;

  constructor(
    private readonly items: readonly ManifestItem[],
    private readonly before: ReadonlyMap<string, Entry>,
  ) {}

  /** Takes in up to `count` more items; true once every item is in. */
  step(count: number): boolean {
    const end = Math.min(this.items.length, this.next + count);
    for (; this.next < end; this.next += 1) {
      const item = this.items[this.next]!;
      const facets = facetText(item);
      const known = this.before.get(item.itemId);
      const same = known && known.title === item.title && known.summary === item.summary && known.facets === facets;
      // The new catalogue's own texts are kept, so the previous catalogue can be let go.
      this.byId.set(item.itemId, same ? { title: item.title, summary: item.summary, facets, folded: known.folded } : entryOf(item, facets));
    }
    return this.next === this.items.length;
  }

  finish(): FoldedIndex {
    this.step(Infinity);
    return new FoldedIndex(this.byId);
  }
}

export function buildSearchIndex(items: readonly ManifestItem[], previous: SearchIndex | null = null): SearchIndex {
  return new IndexBuild(items, previous instanceof FoldedIndex ? previous.byId : new Map()).finish();
}

/** How many queries keep their answer: a few steps of typing back, and what the views ask. */
const ANSWERS_KEPT = 8;

class FoldedIndex implements SearchIndex {
  private readonly answers = new Map<string, ReadonlySet<string>>();

  constructor(readonly byId: ReadonlyMap<string, Entry>) {}

  matching(foldedQuery: string): ReadonlySet<string> {
    const known = this.answers.get(foldedQuery);
    if (known) return known;
    // Typing on narrows: only what held the shorter query can hold the longer one.
    let candidates: Iterable<string> = this.byId.keys();
    let narrowest = Infinity;
    for (const [query, ids] of this.answers) {
      if (ids.size < narrowest && foldedQuery.includes(query)) {
        candidates = ids;
        narrowest = ids.size;
      }
    }
    const found = new Set<string>();
    for (const id of candidates) if (this.byId.get(id)!.folded.includes(foldedQuery)) found.add(id);
    if (this.answers.size >= ANSWERS_KEPT) this.answers.delete(this.answers.keys().next().value!);
    this.answers.set(foldedQuery, found);
    return found;
  }
}

/** The catalogue now held, with its index once built and, until then, the build under way. */
let held: { items: readonly ManifestItem[]; index: FoldedIndex | null; build: IndexBuild | null } | null = null;

function heldFor(items: readonly ManifestItem[]): NonNullable<typeof held> {
  if (held?.items !== items) {
    // A catalogue that came while the last was half built still reuses the half that was.
    const before = held?.index?.byId ?? held?.build?.byId ?? new Map<string, Entry>();
    held = { items, index: null, build: new IndexBuild(items, before) };
  }
  return held;
}

/** The index of the catalogue now held, built when the catalogue changes and never per keystroke. */
export function searchIndexOf(items: readonly ManifestItem[]): SearchIndex {
  const current = heldFor(items);
  if (!current.index) {
    current.index = current.build!.finish();
    current.build = null;
  }
  return current.index;
}

/**
 * Builds some more of the catalogue's index ahead of the first keystroke, so that keystroke pays
 * for matching only; true once it is built.
 */
export function prepareSearchIndex(items: readonly ManifestItem[], count: number): boolean {
  const current = heldFor(items);
  if (current.index) return true;
  if (!current.build!.step(count)) return false;
  searchIndexOf(items);
  return true;
}
