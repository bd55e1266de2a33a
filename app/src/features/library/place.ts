import { emptyBuyerContext, type BuyerContext } from "@orvane/shared";
import type { GridPosition } from "../../components/VirtualGrid.tsx";
import { emptyFilters, type LibraryFilters } from "../../state/selectors/library.ts";

/** Where the rep was in the library: the rail entry, the rail's width and the filters. */
export interface LibraryPlace {
  selection: string;
  railOpen: boolean;
  filters: LibraryFilters;
  /** The meeting the guided panel plans for: a glance at the library must not lose it. */
  buyerContext: BuyerContext;
  /** Where the grid was when an item was opened from it. */
  grid: GridPosition | null;
}

export function startingPlace(): LibraryPlace {
  return { selection: "all", railOpen: true, filters: emptyFilters(), buyerContext: emptyBuyerContext(30), grid: null };
}
