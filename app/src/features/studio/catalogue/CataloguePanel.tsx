import { useEffect, useState } from "react";
import { useAppSelector, usePresenterStore } from "../../../state/store/react.ts";
import { catalogueQueryKey } from "../../../state/store/studio.ts";
import { CatalogueCard } from "./CatalogueCard.tsx";
import {
  CATALOGUE_CHIPS,
  catalogueCover,
  catalogueHeadline,
  emptyCatalogueText,
  serverQuery,
  shownItems,
  type CatalogueFilter,
} from "./catalogueView.ts";
import { NewItemDialog } from "./NewItemDialog.tsx";
import { ErrorBanner } from "../../../components/ErrorBanner.tsx";
import { VirtualGrid } from "../../../components/VirtualGrid.tsx";

export interface CataloguePanelProps {
  /** Asks for an item to be opened in the editor. */
  onOpenItem: (itemId: string) => void;
  /** Changes each time the editor closes, so the list is read again for the current chip. */
  returns: number;
}

/** The studio's grid of every item, the way reps see the library, from which any item is opened. */
export function CataloguePanel({ onOpenItem, returns }: CataloguePanelProps) {
  const store = usePresenterStore();
  const localCovers = useAppSelector((state) => state.thumbnails);
  const [filter, setFilter] = useState<CatalogueFilter>("all");
  const [query, setQuery] = useState("");
  const [adding, setAdding] = useState(false);

  const catalogue = useAppSelector((state) => state.studio.catalogue);
  const { loadCatalogue } = store.studio;

  useEffect(() => {
    void loadCatalogue(serverQuery(filter));
  }, [loadCatalogue, filter, returns]);

  // Only a settled answer to this chip's own query is listed, so the removed list never shows
  // under "Live for reps", nor the other way round; a failed reading lists nothing.
  const error = catalogue.error;
  const answered = catalogue.data;
  const total = answered?.total ?? 0;
  const items =
    !catalogue.busy && error === null && answered?.query === catalogueQueryKey(serverQuery(filter)) ? answered.items : null;

  const shown = items ? shownItems(items, filter, query) : [];
  return (
    <div className="studio-catalogue">
      <header className="studio-head">
        <div>
          <h1>Catalogue</h1>
          <p className="dim">{catalogueHeadline(total, items?.length ?? null, shown.length, filter)}</p>
        </div>
        <div className="studio-head__actions">
          <button type="button" className="btn btn--primary" onClick={() => setAdding(true)}>
            Add an item
          </button>
        </div>
      </header>
      <ErrorBanner message={error} />
      <div className="chip-row__chips" role="group" aria-label="Show in the catalogue">
        {CATALOGUE_CHIPS.map((chip) => (
          <button
            key={chip.id}
            type="button"
            className={chip.id === filter ? "chip chip--inverted" : "chip"}
            aria-pressed={chip.id === filter}
            onClick={() => setFilter(chip.id)}
          >
            {chip.label}
          </button>
        ))}
      </div>
      <input
        type="search"
        className="input studio-catalogue__search"
        placeholder="Search titles and summaries"
        aria-label="Search the catalogue"
        value={query}
        onChange={(event) => setQuery(event.target.value)}
      />
      {items === null ? (
        !error && <p className="loading-hint">Loading the catalogue…</p>
      ) : shown.length === 0 ? (
        <section className="empty-state">
          <h2>Nothing here</h2>
          <p className="dim">{emptyCatalogueText(filter, query)}</p>
        </section>
      ) : (
        <VirtualGrid
          items={shown}
          label="Catalogue"
          keyOf={(item) => item.id}
          itemClassName="media-card"
          renderItem={(item) => (
            <CatalogueCard item={item} cover={catalogueCover(item, localCovers)} onOpen={() => onOpenItem(item.id)} />
          )}
        />
      )}
      {adding && (
        <NewItemDialog
          onClose={() => setAdding(false)}
          onCreated={(itemId) => {
            setAdding(false);
            onOpenItem(itemId);
          }}
        />
      )}
    </div>
  );
}
