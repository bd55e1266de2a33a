import type { ReactNode } from "react";
import type { BrowseChip } from "../../state/selectors/facets.ts";

export interface ChipRowProps {
  chips: readonly BrowseChip[];
  onPick: (chip: BrowseChip) => void;
  /** Controls of the shell's own that follow the chips. */
  children?: ReactNode;
}

/** One sideways-scrolling line of filters that stays on top while the grid scrolls under it. */
export function ChipRow({ chips, onPick, children }: ChipRowProps) {
  return (
    <div className="chip-row">
      <div className="chip-row__chips" role="group" aria-label="Filter the portfolio">
        {chips.map((chip) => (
          <button
            key={chip.id}
            type="button"
            className={chip.active ? "chip chip--inverted" : "chip"}
            aria-pressed={chip.active}
            onClick={() => onPick(chip)}
          >
            {chip.label}
            {(chip.count > 0 || chip.active) && <span className="chip__count mono">{chip.count}</span>}
          </button>
        ))}
      </div>
      {children}
    </div>
  );
}
