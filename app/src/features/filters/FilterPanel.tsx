import {
  AUDIENCE_FITS,
  FACET_KEYS,
  FACET_LABELS,
  humanize,
  isAdminRole,
  type FacetKey,
  type FacetOption,
} from "@orvane/shared";
import { useId } from "react";
import { catalogueFacetCounts, selectFacetOptions } from "../../state/selectors/facets.ts";
import { selectRows, viewFilters, type LibraryFilters, type LibraryView } from "../../state/selectors/library.ts";
import { useAppSelector, usePresenterStore } from "../../state/store/react.ts";
import { FacetAdder } from "./FacetAdder.tsx";
import { FacetChip } from "./FacetChip.tsx";
import { facetHint } from "./facetHint.ts";

export interface FilterPanelProps {
  filters: LibraryFilters;
  view: LibraryView;
  onChange: (change: Partial<LibraryFilters>) => void;
  onClose: () => void;
}

const FACET_FILTER: Record<FacetKey, "sector" | "serviceLine" | "region"> = {
  sectors: "sector",
  serviceLines: "serviceLine",
  regions: "region",
};

const FLOORS = [3, 4, 5];

/** Every filter the panel sets; the query belongs to the search box and survives a reset. */
const RESET: Partial<LibraryFilters> = {
  sector: null,
  serviceLine: null,
  region: null,
  audience: null,
  minCrowdPleaser: null,
  minDealCloser: null,
};

/** The long tail of filters, one click behind the chip row; it refines the view and never widens it. */
export function FilterPanel({ filters, view, onChange, onClose }: FilterPanelProps) {
  const store = usePresenterStore();
  const mayEdit = useAppSelector((state) => (state.user ? isAdminRole(state.user.role) : false));
  return (
    <section className="filter-panel" aria-label="More filters">
      <div className="filter-panel__selects">
        <Select
          label="Who is in the room"
          anyLabel="Anyone"
          value={filters.audience}
          options={AUDIENCE_FITS.map((audience) => ({ value: audience, label: humanize(audience) }))}
          onChange={(audience) => onChange({ audience })}
        />
        <Select
          label="Crowd pleaser at least"
          anyLabel="Any"
          value={filters.minCrowdPleaser === null ? null : String(filters.minCrowdPleaser)}
          options={FLOORS.map((floor) => ({ value: String(floor), label: `${floor} / 5` }))}
          onChange={(floor) => onChange({ minCrowdPleaser: floor === null ? null : Number(floor) })}
        />
        <Select
          label="Deal closer at least"
          anyLabel="Any"
          value={filters.minDealCloser === null ? null : String(filters.minDealCloser)}
          options={FLOORS.map((floor) => ({ value: String(floor), label: `${floor} / 5` }))}
          onChange={(floor) => onChange({ minDealCloser: floor === null ? null : Number(floor) })}
        />
      </div>
      {FACET_KEYS.map((facet) => (
        <FacetSection
          key={facet}
          facet={facet}
          filters={filters}
          view={view}
          mayEdit={mayEdit}
          onPick={(value) => onChange({ [FACET_FILTER[facet]]: value })}
          onAdd={store.addFacetValue}
          onRemove={(value) => void store.removeFacetValue(facet, value)}
        />
      ))}
      <div className="filter-panel__foot">
        <button type="button" className="btn btn--secondary" onClick={() => onChange(RESET)}>
          Reset these
        </button>
        <button type="button" className="btn btn--primary" onClick={onClose}>
          Done
        </button>
      </div>
    </section>
  );
}

interface SelectProps {
  label: string;
  anyLabel: string;
  value: string | null;
  options: readonly { value: string; label: string }[];
  onChange: (value: string | null) => void;
}

function Select({ label, anyLabel, value, options, onChange }: SelectProps) {
  const id = useId();
  return (
    <div className="field">
      <label htmlFor={id}>{label}</label>
      <select id={id} className="input" value={value ?? ""} onChange={(event) => onChange(event.target.value || null)}>
        <option value="">{anyLabel}</option>
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    </div>
  );
}

const sameOptions = (a: readonly FacetOption[], b: readonly FacetOption[]): boolean =>
  a.length === b.length &&
  a.every((option, index) => {
    const other = b[index];
    return other !== undefined && option.value === other.value && option.count === other.count && option.added === other.added;
  });

interface FacetSectionProps {
  facet: FacetKey;
  filters: LibraryFilters;
  view: LibraryView;
  mayEdit: boolean;
  onPick: (value: string | null) => void;
  onAdd: (facet: FacetKey, value: string) => Promise<void>;
  onRemove: (value: string) => void;
}

function FacetSection({ facet, filters, view, mayEdit, onPick, onAdd, onRemove }: FacetSectionProps) {
  const field = FACET_FILTER[facet];
  const current = filters[field];
  // Counted over the grid a click would produce: this facet's own filter lifted, every other kept.
  // So a number on a chip is always a number the click delivers.
  const options = useAppSelector(
    (state) => selectFacetOptions(state, facet, selectRows(state, viewFilters(view, { ...filters, [field]: null }))),
    sameOptions,
  );
  const catalogueCarriesSome = useAppSelector((state) => Object.keys(catalogueFacetCounts(state, facet)).length > 0);
  const hint = facetHint(facet, options, catalogueCarriesSome);
  const label = FACET_LABELS[facet];
  return (
    <section className="filter-panel__facet" role="group" aria-label={label}>
      <h3 className="eyebrow">{label}</h3>
      <div className="filter-panel__chips">
        {options.map((option) => {
          const active = option.value === current;
          return (
            <FacetChip
              key={option.value}
              option={option}
              active={active}
              onPick={() => onPick(active ? null : option.value)}
              onRemove={mayEdit && option.added ? () => onRemove(option.value) : undefined}
            />
          );
        })}
        {mayEdit && <FacetAdder facet={facet} onAdd={onAdd} />}
      </div>
      {hint && <p className="faint filter-panel__hint">{hint}</p>}
    </section>
  );
}
