import { FACET_LABELS, type FacetKey, type FacetOption } from "@orvane/shared";

/**
 * Why a facet offers nothing to pick, or null when something counts. The two causes want
 * different acts: clearing a filter, or tagging the first item in the studio.
 */
export function facetHint(facet: FacetKey, options: readonly FacetOption[], catalogueCarriesSome: boolean): string | null {
  if (options.some((option) => option.count > 0)) return null;
  const name = `a ${FACET_LABELS[facet].toLowerCase()}`;
  return catalogueCarriesSome
    ? `Nothing in this view carries ${name}. Clear a filter to see the ones that do.`
    : `Nothing in the catalogue is tagged with ${name} yet. Add one here, then tag items with it in Studio · Catalogue.`;
}
