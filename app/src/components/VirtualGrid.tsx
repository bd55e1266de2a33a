import { measureElement, useWindowVirtualizer, type VirtualItem } from "@tanstack/react-virtual";
import { rangeWithFocus } from "./rangeWithFocus.ts";
import { useLayoutEffect, useRef, useState, type FocusEvent, type ReactNode } from "react";
import { useListPlace } from "./useListPlace.ts";

/** The card grid's measures: each card at least this wide, these gaps between columns and rows. */
export const MIN_CARD_WIDTH = 288;
export const COLUMN_GAP = 16;
export const ROW_GAP = 32;
/** Below a 16:9 cover: a title of two lines and a line of facts. */
const CARD_TEXT_HEIGHT = 84;
/** Rows drawn beyond each edge of the window, so the next card the Tab key reaches already exists. */
const OVERSCAN_ROWS = 2;

/** As many columns as `repeat(auto-fill, minmax(288px, 1fr))` would lay out in `width`. */
export function columnsFor(width: number): number {
  return Math.max(1, Math.floor((width + COLUMN_GAP) / (MIN_CARD_WIDTH + COLUMN_GAP)));
}

/** Where a grid was left, so that coming back to the same rows shows the same cards, measured as they were. */
export interface GridPosition {
  /** What the grid listed; a position is only restored over the same list. */
  context: string;
  offset: number;
  margin: number;
  /** The grid's width, which decides its columns and the estimated height of a row not yet measured. */
  width: number;
  measured: VirtualItem[];
  /** The card that held the focus, and which of its controls. */
  focus: { key: string; control: number } | null;
}

export interface VirtualGridProps<T> {
  items: readonly T[];
  label: string;
  keyOf: (item: T) => string;
  renderItem: (item: T) => ReactNode;
  /** Extra class of each card's list item. */
  itemClassName?: string;
  /** The position to come back to, and where to keep it when the grid goes away. */
  memory?: { context: string; restore: GridPosition | null; keep: (position: GridPosition) => void };
}

const FOCUSABLE = "button, a[href], input, select, textarea, [tabindex]";

function focusablesOf(card: Element): HTMLElement[] {
  return [...card.querySelectorAll<HTMLElement>(FOCUSABLE)];
}

/**
 * A grid of cards that draws only the rows near the window: a library of twenty thousand items
 * costs the page what a screenful does. Rows are laid out from the measured width, each row a
 * grid of its own with the columns the style sheet's rule would give, so a card sits where it
 * would in a grid of every card. The row holding the focus is always drawn, and the rows keep
 * document order, so the Tab key walks the cards as they read.
 */
export function VirtualGrid<T>({ items, label, keyOf, renderItem, itemClassName, memory }: VirtualGridProps<T>) {
  const list = useRef<HTMLDivElement>(null);
  const restore = memory?.restore?.context === memory?.context ? (memory?.restore ?? null) : null;
  const { width, margin } = useListPlace(list, restore ? { width: restore.width, margin: restore.margin } : undefined);
  const [focusedRow, setFocusedRow] = useState<number | null>(null);
  const columns = columnsFor(width);
  const rowCount = Math.ceil(items.length / columns);
  const cardWidth = (Math.max(width, MIN_CARD_WIDTH) - (columns - 1) * COLUMN_GAP) / columns;

  // Cards share one shape, so a row measured at this width tells the height of every row not yet
  // drawn: a row coming into view then moves nothing below it, and a scroll costs the same in a
  // list of twenty thousand as in one of two hundred, where a wrong guess shifted every row after it.
  const [typicalRow, setTypicalRow] = useState<{ width: number; size: number } | null>(() => {
    const size = restore?.measured[0]?.size;
    return size === undefined ? null : { width: restore!.width, size };
  });
  const estimate = typicalRow?.width === width ? typicalRow.size : Math.round((cardWidth * 9) / 16) + CARD_TEXT_HEIGHT;

  const virtualizer = useWindowVirtualizer<HTMLDivElement>({
    count: rowCount,
    estimateSize: () => estimate,
    measureElement: (element, entry, instance) => {
      const size = measureElement(element, entry, instance);
      if (width > 0) setTypicalRow((current) => (current?.width === width ? current : { width, size }));
      return size;
    },
    overscan: OVERSCAN_ROWS,
    gap: ROW_GAP,
    scrollMargin: margin,
    initialOffset: restore?.offset,
    initialMeasurementsCache: restore?.measured,
    rangeExtractor: rangeWithFocus(focusedRow),
  });

  // Rows change height with their columns: what was measured at another width no longer holds.
  const measuredColumns = useRef(columns);
  useLayoutEffect(() => {
    if (measuredColumns.current === columns) return;
    measuredColumns.current = columns;
    virtualizer.measure();
  }, [columns, virtualizer]);
  // Rows not drawn yet take the new estimate; the rows already measured keep their sizes.
  const estimated = useRef(estimate);
  useLayoutEffect(() => {
    if (estimated.current === estimate) return;
    estimated.current = estimate;
    virtualizer.measure({ keepMeasured: true });
  }, [estimate, virtualizer]);

  // Back from an opened item: the same cards in the same place, and the focus on the card it left
  // from once its row is drawn (the first drawing may not know the window's size yet).
  const pendingFocus = useRef(restore?.focus ?? null);
  useLayoutEffect(() => {
    if (restore) window.scrollTo({ top: restore.offset, behavior: "instant" });
    // Only on arrival: later changes of the list are the rep's own scrolling.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  useLayoutEffect(() => {
    const focus = pendingFocus.current;
    if (!focus) return;
    const card = list.current?.querySelector(`[data-key="${CSS.escape(focus.key)}"]`);
    if (card) {
      pendingFocus.current = null;
      focusablesOf(card)[focus.control]?.focus({ preventScroll: true });
    } else if (!items.some((item) => keyOf(item) === focus.key)) {
      pendingFocus.current = null;
    }
  });

  const lastFocus = useRef<GridPosition["focus"]>(null);
  const widthNow = useRef(width);
  widthNow.current = width;
  // Read when the grid goes away, not before: the list it shows changes with every keystroke.
  const leaving = useRef(memory);
  leaving.current = memory;
  useLayoutEffect(
    () => () => {
      const memo = leaving.current;
      if (!memo) return;
      memo.keep({
        context: memo.context,
        offset: virtualizer.scrollOffset ?? 0,
        margin: virtualizer.options.scrollMargin,
        width: widthNow.current,
        measured: virtualizer.takeSnapshot(),
        focus: lastFocus.current,
      });
    },
    [virtualizer],
  );

  function onFocus(event: FocusEvent<HTMLDivElement>) {
    const card = (event.target as Element).closest<HTMLElement>("[data-key]");
    const row = card?.closest<HTMLElement>("[data-index]");
    if (!card || !row) return;
    setFocusedRow(Number(row.dataset.index));
    lastFocus.current = { key: card.dataset.key!, control: focusablesOf(card).indexOf(event.target as HTMLElement) };
  }

  function onBlur(event: FocusEvent<HTMLDivElement>) {
    if (event.relatedTarget instanceof Node && event.currentTarget.contains(event.relatedTarget)) return;
    setFocusedRow(null);
    lastFocus.current = null;
  }

  const rows = virtualizer.getVirtualItems();
  return (
    // A list of cards whose rows are only layout: the rows are plain boxes, so every card is an
    // item of the list itself.
    <div
      ref={list}
      role="list"
      className="media-grid media-grid--virtual"
      aria-label={label}
      style={{ height: virtualizer.getTotalSize() }}
      onFocus={onFocus}
      onBlur={onBlur}
    >
      {rows.map((row) => (
        <div
          key={row.key}
          ref={virtualizer.measureElement}
          data-index={row.index}
          className="media-grid__row"
          style={{
            transform: `translateY(${row.start - virtualizer.options.scrollMargin}px)`,
            gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`,
          }}
        >
          {items.slice(row.index * columns, (row.index + 1) * columns).map((item, column) => {
            const position = row.index * columns + column;
            return (
              <div
                key={keyOf(item)}
                role="listitem"
                aria-setsize={items.length}
                aria-posinset={position + 1}
                data-key={keyOf(item)}
                className={itemClassName}
              >
                {renderItem(item)}
              </div>
            );
          })}
        </div>
      ))}
    </div>
  );
}
