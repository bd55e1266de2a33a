import { MediaCard } from "../../components/media/MediaCard.tsx";
import { VirtualGrid, type VirtualGridProps } from "../../components/VirtualGrid.tsx";
import type { LibraryRow } from "../../state/selectors/library.ts";
import type { EmptyState } from "./emptyState.ts";

export interface HomeScreenProps {
  rows: readonly LibraryRow[];
  empty: EmptyState;
  onSelect: (itemId: string) => void;
  onClearFilters: () => void;
  /** Where the grid was left, so that going back from an opened item returns to it. */
  memory: VirtualGridProps<LibraryRow>["memory"];
}

export function HomeScreen({ rows, empty, onSelect, onClearFilters, memory }: HomeScreenProps) {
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
    <VirtualGrid
      items={rows}
      label="Library"
      keyOf={(row) => row.item.itemId}
      renderItem={(row) => <MediaCard row={row} onSelect={onSelect} />}
      memory={memory}
    />
  );
}
