import { formatDurationMs, humanize, type ManifestItem } from "@orvane/shared";
import type { KeyboardEvent, MouseEvent, PointerEvent, Ref } from "react";
import { Icon } from "../../components/Icon.tsx";
import { Thumb } from "../../components/media/Thumb.tsx";
import { DRAG_SURFACE_ATTRIBUTE, ROW_ATTRIBUTE } from "./useRowDrag.ts";

export interface RunOfShowRowProps {
  item: ManifestItem;
  /** 0-based listed position. */
  position: number;
  count: number;
  ready: boolean;
  carried: boolean;
  slotAbove: boolean;
  slotBelow: boolean;
  gripRef: Ref<HTMLButtonElement>;
  /** Measures the drawn row, for a list that draws only the rows near the window. */
  rowRef?: Ref<HTMLLIElement>;
  onPress: (event: PointerEvent<HTMLElement>) => void;
  onClick: (event: MouseEvent<HTMLElement>) => void;
  onGripKey: (event: KeyboardEvent<HTMLButtonElement>) => void;
  onPresent: () => void;
  onRemove: () => void;
}

function rowClass({ carried, slotAbove, slotBelow }: Pick<RunOfShowRowProps, "carried" | "slotAbove" | "slotBelow">) {
  return [
    "ros-row",
    carried && "ros-row--carried",
    slotAbove && "ros-row--slot-above",
    slotBelow && "ros-row--slot-below",
  ]
    .filter(Boolean)
    .join(" ");
}

export function RunOfShowRow(props: RunOfShowRowProps) {
  const { item, position, count, ready } = props;
  const { title } = item;
  const facts = [humanize(item.kind), formatDurationMs(item.runtimeMs)].join(" · ");
  const dragSurface = { [DRAG_SURFACE_ATTRIBUTE]: "" };

  return (
    <li
      ref={props.rowRef}
      className={rowClass(props)}
      {...{ [ROW_ATTRIBUTE]: "" }}
      data-index={position}
      data-key={item.itemId}
      onPointerDown={props.onPress}
      onClick={props.onClick}
    >
      <button
        ref={props.gripRef}
        type="button"
        className="icon-btn ros-row__grip"
        {...{ [DRAG_SURFACE_ATTRIBUTE]: "grip" }}
        title="Drag to change the order, or use the arrow keys"
        aria-label={`Reorder ${title}, position ${position + 1} of ${count}. Drag it, or press the up and down arrow keys.`}
        onKeyDown={props.onGripKey}
      >
        <Icon name="grip" />
      </button>
      <Thumb item={item} />
      <span className="ros-row__position mono">{String(position + 1).padStart(2, "0")}</span>
      <button type="button" className="ros-row__main" {...dragSurface} title={`Look at ${title}`}>
        <span className="ros-row__title">{title}</span>
        <span className="ros-row__facts dim">
          {ready ? facts : `${facts} · still arriving on this laptop`}
        </span>
      </button>
      <button
        type="button"
        className="icon-btn ros-row__action"
        disabled={!ready}
        title={ready ? "Start presenting from here" : "Still arriving on this laptop"}
        aria-label={`Present from ${title}`}
        onClick={props.onPresent}
      >
        <Icon name="play" />
      </button>
      <button
        type="button"
        className="icon-btn ros-row__action"
        title="Take out of the run of show"
        aria-label={`Remove ${title}`}
        onClick={props.onRemove}
      >
        <Icon name="close" />
      </button>
    </li>
  );
}
