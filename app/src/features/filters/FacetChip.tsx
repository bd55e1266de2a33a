import { humanize, isFacetOptionPickable, type FacetOption } from "@orvane/shared";

export interface FacetChipProps {
  option: FacetOption;
  active: boolean;
  onPick: () => void;
  /** Given only to somebody who may edit the vocabulary, for a value the workspace added. */
  onRemove?: () => void;
}

/**
 * A value with nothing behind it stays on show, so an operator sees that a new value took, but
 * it cannot lead a rep into an empty grid.
 */
export function FacetChip({ option, active, onPick, onRemove }: FacetChipProps) {
  const label = humanize(option.value);
  const dead = !isFacetOptionPickable(option, active);
  const tooltip = dead
    ? "Nothing in the catalogue is tagged with this yet"
    : option.added
      ? "Added by this workspace"
      : undefined;
  return (
    <span className="facet-chip">
      <button
        type="button"
        className={active ? "chip chip--inverted" : "chip"}
        disabled={dead}
        aria-pressed={active}
        title={tooltip}
        onClick={onPick}
      >
        {label}
        <span className="chip__count mono">{option.count}</span>
      </button>
      {onRemove && (
        <button
          type="button"
          className="facet-chip__remove"
          title={`Remove “${label}” from the filter values`}
          aria-label={`Remove ${label}`}
          onClick={onRemove}
        >
          ×
        </button>
      )}
    </span>
  );
}
