import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { dropPosition, slotAt, travelledBeyondThreshold, type Point } from "./positions.ts";

/** The row being carried: which entry, where it was picked up, and the pointer carrying it. */
export interface CarriedRow {
  itemId: string;
  start: number;
  pointerId: number;
}

interface Gesture {
  press: Point;
  moved: boolean;
  /** The gesture that just ended was a drag or was cancelled, so its trailing click must not open anything. */
  suppressClick: boolean;
}

/** Marks the row element whose middle the drop slot is measured against. */
export const ROW_ATTRIBUTE = "data-row";
/** Marks a control inside a row that picks the row up instead of keeping the press for itself. */
export const DRAG_SURFACE_ATTRIBUTE = "data-drag-surface";

const CONTROLS = "button, a, input, select, textarea";

/** A control of its own inside a row (play, remove, a link or field) keeps its press and its click. */
export function isOwnControl(target: EventTarget, row: Element): boolean {
  if (!(target instanceof Element)) return false;
  const control = target.closest(CONTROLS);
  return control !== null && row.contains(control) && !control.hasAttribute(DRAG_SURFACE_ATTRIBUTE);
}

/** The row's grip, or something inside it. */
export function isGrip(target: EventTarget): boolean {
  return target instanceof Element && target.closest(`[${DRAG_SURFACE_ATTRIBUTE}="grip"]`) !== null;
}

/**
 * The gap under the pointer, counted over the whole list: a long list draws only some of its
 * rows, and each drawn row names its listed position.
 */
function slotUnder(list: HTMLElement | null, pointerY: number): number {
  if (!list) return 0;
  const rows = [...list.querySelectorAll<HTMLElement>(`:scope > [${ROW_ATTRIBUTE}]`)];
  const first = Number(rows[0]?.dataset.index ?? 0);
  const middles = rows.map((row) => {
    const box = row.getBoundingClientRect();
    return box.top + box.height / 2;
  });
  return first + slotAt(middles, pointerY);
}

export interface RowDrag {
  carried: CarriedRow | null;
  dropSlot: number | null;
  /** To be called on every press on a row; `start` is the row's listed position. */
  pressRow(event: ReactPointerEvent<HTMLElement>, itemId: string, start: number): void;
  /** True when a click on a row should open its preview; a suppressed click is consumed here. */
  takeClick(): boolean;
}

/**
 * Pointer reordering of a list. The window, not the row, follows the pointer once a row is picked
 * up, so the drag survives the pointer leaving the list and Escape can cancel it from anywhere.
 */
export function useRowDrag(
  listRef: RefObject<HTMLElement | null>,
  onDrop: (itemId: string, position: number) => void,
): RowDrag {
  const [carried, setCarried] = useState<CarriedRow | null>(null);
  const [dropSlot, setDropSlot] = useState<number | null>(null);
  const gesture = useRef<Gesture>({ press: { x: 0, y: 0 }, moved: false, suppressClick: false });
  const release = useRef<(() => void) | null>(null);
  const latestDrop = useRef(onDrop);

  useEffect(() => {
    latestDrop.current = onDrop;
  }, [onDrop]);

  useEffect(() => () => release.current?.(), []);

  const carry = useCallback(
    (row: CarriedRow) => {
      release.current?.();
      let slot = row.start;

      const finish = (commit: boolean) => {
        release.current?.();
        if (commit) {
          const position = dropPosition(row.start, slot);
          if (position !== row.start) latestDrop.current(row.itemId, position);
        }
        gesture.current.suppressClick = commit ? gesture.current.moved : true;
        setCarried(null);
        setDropSlot(null);
      };
      const onMove = (event: PointerEvent) => {
        if (event.pointerId !== row.pointerId) return;
        if (travelledBeyondThreshold(gesture.current.press, { x: event.clientX, y: event.clientY })) {
          gesture.current.moved = true;
        }
        slot = slotUnder(listRef.current, event.clientY);
        setDropSlot(slot);
      };
      const onEnd = (event: PointerEvent) => {
        if (event.pointerId === row.pointerId) finish(true);
      };
      const onKey = (event: KeyboardEvent) => {
        if (event.key === "Escape") finish(false);
      };

      window.addEventListener("pointermove", onMove);
      window.addEventListener("pointerup", onEnd);
      window.addEventListener("pointercancel", onEnd);
      window.addEventListener("keydown", onKey);
      release.current = () => {
        window.removeEventListener("pointermove", onMove);
        window.removeEventListener("pointerup", onEnd);
        window.removeEventListener("pointercancel", onEnd);
        window.removeEventListener("keydown", onKey);
        release.current = null;
      };
      setCarried(row);
      setDropSlot(row.start);
    },
    [listRef],
  );

  const pressRow = useCallback(
    (event: ReactPointerEvent<HTMLElement>, itemId: string, start: number) => {
      gesture.current = { press: { x: event.clientX, y: event.clientY }, moved: false, suppressClick: false };
      if (event.button !== 0 || isOwnControl(event.target, event.currentTarget)) return;
      // Keeps the title's text from being selected as the row travels.
      event.preventDefault();
      const grip = event.target instanceof Element ? event.target.closest(`[${DRAG_SURFACE_ATTRIBUTE}="grip"]`) : null;
      if (grip instanceof HTMLElement) grip.focus();
      carry({ itemId, start, pointerId: event.pointerId });
    },
    [carry],
  );

  const takeClick = useCallback(() => {
    if (!gesture.current.suppressClick) return true;
    gesture.current.suppressClick = false;
    return false;
  }, []);

  return { carried, dropSlot, pressRow, takeClick };
}
