import { MediaCard } from "../../components/media/MediaCard.tsx";
import type { LibraryRow } from "../../state/selectors.ts";
import type { EmptyState } from "./emptyState.ts";

export interface HomeScreenProps {
  rows: readonly LibraryRow[];
  empty: EmptyState;
  onSelect: (itemId: string) => void;
  onClearFilters: () => void;
}

export function HomeScreen({ rows, empty, onSelect, onClearFilters }: HomeScreenProps) {
  if (rows.length === 0) {
    return (
      <section className="empty-state" data-cause={empty.cause}>
        <h2>{empty.heading}</h2>
        <p className="dim">{empty.text}</p>
        {empty.offersClear && (
          <button type="button" className="btn btn--secondary" onClick={onClearFilters}>
            Clear filters and search
          </button>
        )}
      </section>
    );
  }
  return (
    <ul className="media-grid" aria-label="Library">
      {rows.map((row) => (
        <li key={row.item.itemId}>
          <MediaCard row={row} onSelect={() => onSelect(row.item.itemId)} />
        </li>
      ))}
    </ul>
  );
}
