import { useId } from "react";
import { Thumb } from "../../components/media/Thumb.tsx";
import type { SlotView } from "./slots.ts";

export interface SlotRowProps {
  view: SlotView;
  /** 0-based place in the plan. */
  position: number;
  onLook: () => void;
}

/** One proposed slot, with why it is there; a slot whose item has left the catalogue is not a control. */
export function SlotRow({ view: { slot, item, ready }, position, onLook }: SlotRowProps) {
  const reasonId = useId();
  const body = (
    <>
      <Thumb item={item} />
      <span className="guided-slot__position mono">{String(position + 1).padStart(2, "0")}</span>
      <span className="guided-slot__text">
        <span className="guided-slot__head">
          <span className={`arc-chip arc-chip--${slot.arc}`}>{slot.arc}</span>
          <span className="guided-slot__title">{item ? item.title : slot.itemId}</span>
          {!ready && <span className="badge badge--warn">still arriving</span>}
        </span>
        <span id={reasonId} className="guided-slot__reason dim">
          {slot.reason}
        </span>
        {item?.tags.signals.showWhen && (
          <span className="guided-slot__cue faint">Show when: {item.tags.signals.showWhen}</span>
        )}
      </span>
    </>
  );
  return (
    <li>
      {item ? (
        <button
          type="button"
          className="guided-slot"
          aria-label={`Look at ${item.title}`}
          aria-describedby={reasonId}
          onClick={onLook}
        >
          {body}
        </button>
      ) : (
        <div className="guided-slot guided-slot--gone">{body}</div>
      )}
    </li>
  );
}
