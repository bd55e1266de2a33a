export type EmptyCause = "catalogue-empty" | "filtered-out" | "view-empty";

export interface EmptyState {
  cause: EmptyCause;
  heading: string;
  text: string;
  /** Whether the way out is clearing the filters and the search. */
  offersClear: boolean;
}

/** An empty grid names its actual cause, so nobody takes a narrowed view for a broken library. */
export function emptyStateFor(catalogueSize: number, filterLabels: readonly string[], viewLabel: string): EmptyState {
  if (catalogueSize === 0) {
    return {
      cause: "catalogue-empty",
      heading: "Nothing published yet",
      text: "The studio has not published anything into this catalogue. Once it does, it appears here on the next sync.",
      offersClear: false,
    };
  }
  if (filterLabels.length > 0) {
    return {
      cause: "filtered-out",
      heading: "Nothing matches these filters",
      text: `Still applied: ${filterLabels.join(" · ")}. Nothing matches all of them at once.`,
      offersClear: true,
    };
  }
  const view = viewLabel.toLowerCase();
  return {
    cause: "view-empty",
    heading: `Nothing in ${view} yet`,
    text: `No ${view} have been published. The rest of the library is untouched.`,
    offersClear: false,
  };
}
