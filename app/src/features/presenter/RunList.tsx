import type { ManifestItem, RunOfShowSuggestion, SuggestedSlot } from "@orvane/shared";
import { formatDurationMs } from "@orvane/shared";

export interface RunListProps {
  queue: readonly string[];
  index: number;
  items: readonly ManifestItem[];
  suggestion: RunOfShowSuggestion | null;
  outdatedIds: readonly string[];
  onGoto: (index: number) => void;
  /** Opens the entry for the rep alone; absent where the cockpit itself is shared. */
  onLook?: (index: number) => void;
}

const position = (index: number): string => String(index + 1).padStart(2, "0");

/**
 * One row per queue position, not per item: an item shown twice in a run of show is two rows,
 * and each is current only at its own position.
 */
export function RunList({ queue, index, items, suggestion, outdatedIds, onGoto, onLook }: RunListProps) {
  if (queue.length === 0) {
    return (
      <p className="cockpit-list__empty faint">
        No run of show loaded. Use <b>Suggest</b> or a collection, then present it to get an ordered plan with cue points here.
      </p>
    );
  }
  const itemOf = (itemId: string): ManifestItem | undefined => items.find((candidate) => candidate.itemId === itemId);
  const slotOf = (itemId: string): SuggestedSlot | undefined => suggestion?.slots.find((slot) => slot.itemId === itemId);
  const nextId = queue[index + 1];
  const upNext = nextId === undefined ? undefined : itemOf(nextId);

  return (
    <ol className="cockpit-list" aria-label="Run of show">
      {queue.map((itemId, at) => {
        const item = itemOf(itemId);
        const slot = slotOf(itemId);
        const current = at === index;
        const title = item ? item.title : itemId;
        return (
          <li key={at} className="cockpit-list__entry">
            <button
              type="button"
              className={current ? "cockpit-row cockpit-row--current" : "cockpit-row"}
              aria-current={current ? "true" : undefined}
              onClick={() => onGoto(at)}
            >
              <span className="cockpit-row__line">
                <span className="cockpit-row__number mono faint">{position(at)}</span>
                {slot && <span className={`arc-chip arc-chip--${slot.arc}`}>{slot.arc}</span>}
                <span className="cockpit-row__title">{title}</span>
                <span className="cockpit-row__runtime mono faint">{formatDurationMs(item?.runtimeMs ?? 0)}</span>
              </span>
              {slot && <span className="cockpit-row__reason dim">{slot.reason}</span>}
              {outdatedIds.includes(itemId) && (
                <span className="cockpit-row__outdated">Outdated bytes — sync before showing this.</span>
              )}
            </button>
            {onLook && (
              <button type="button" className="btn btn--ghost btn--tiny cockpit-row__look" aria-label={`Look at ${title} privately`} onClick={() => onLook(at)}>
                Look
              </button>
            )}
          </li>
        );
      })}
      {upNext && (
        <li className="cockpit-row cockpit-row--next">
          <span aria-hidden="true">→</span>
          <span>Up next: {upNext.title}</span>
        </li>
      )}
    </ol>
  );
}
