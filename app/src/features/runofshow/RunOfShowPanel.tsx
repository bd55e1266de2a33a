import { formatClock } from "@orvane/shared";
import { useWindowVirtualizer } from "@tanstack/react-virtual";
import { useCallback, useRef, useState, type FocusEvent, type KeyboardEvent, type MouseEvent } from "react";
import { Icon } from "../../components/Icon.tsx";
import { PreviewDialog } from "../../components/media/PreviewDialog.tsx";
import { useListPlace } from "../../components/useListPlace.ts";
import { secondsFor, selectPlannedItems } from "../../state/selectors/plan.ts";
import { ownEntry, type AppState } from "../../state/state.ts";
import { sameElements, useAppSelector, usePresenterStore } from "../../state/store/react.ts";
import { isReorderKey, keyTarget, storedIndices } from "./positions.ts";
import { RunOfShowRow } from "./RunOfShowRow.tsx";
import { isGrip, isOwnControl, useRowDrag } from "./useRowDrag.ts";

const ESTIMATE_TOOLTIP =
  "Roughly how long this runs. A deck counts as thirty seconds a page and a still as a minute, because that is how long they take to show.";

/**
 * A row's height before it is measured, and the gap the style sheet leaves between rows. The
 * estimate is the height a row is drawn at: any other figure moves "Present this run of show"
 * while the rows come into view, under the pointer of a rep about to press it.
 */
const ROW_ESTIMATE = 59;
const ROW_GAP = 6;
/** Rows drawn beyond each edge of the window, so the Tab key and the arrow keys find the next one drawn. */
const OVERSCAN_ROWS = 8;

const isReady = (state: AppState, itemId: string): boolean =>
  ownEntry(state.local.versions, itemId)?.state === "ready";

function EmptyState() {
  return (
    <p className="ros-empty dim">
      Nothing queued yet. Add things as you browse — the{" "}
      <span className="ros-empty__plus" role="img" aria-label="plus">
        <Icon name="plus" size={14} />
      </span>{" "}
      on any card, or a whole filtered view at
      once from the chip row — and they land here in the order you added them. Or describe the meeting below and use
      the plan it suggests as a starting point.
    </p>
  );
}

function rowItemOf(event: FocusEvent<HTMLOListElement>): string | null {
  const row = (event.target as Element).closest<HTMLElement>("[data-index]");
  return row?.dataset.key ?? null;
}

/**
 * The unbroken run of rows to draw: those near the window and every row that must stay drawn,
 * with the space the rows above and below it would take.
 */
function drawnRows(
  virtualizer: ReturnType<typeof useWindowVirtualizer<HTMLLIElement>>,
  kept: readonly (number | null)[],
  margin: number,
): { first: number; last: number; before: number; after: number } {
  const near = virtualizer.getVirtualItems();
  const positions = [...near.map((row) => row.index), ...kept.filter((index): index is number => index !== null && index >= 0)];
  if (positions.length === 0) return { first: 0, last: -1, before: 0, after: 0 };
  const first = Math.min(...positions);
  const last = Math.max(...positions);
  const measured = virtualizer.measurementsCache;
  const before = (measured[first]?.start ?? margin) - margin;
  const after = virtualizer.getTotalSize() - ((measured[last]?.end ?? margin) - margin);
  return { first, last, before, after: Math.max(0, after) };
}

/** The run of show the rep builds by hand; it becomes the cockpit's queue when presenting starts. */
export function RunOfShowPanel() {
  const store = usePresenterStore();
  // A download's progress changes none of these, so the list is not drawn again for it.
  const planned = useAppSelector((state) => state.planned);
  const listed = useAppSelector(selectPlannedItems, sameElements);
  const seconds = useAppSelector((state) => secondsFor(state, state.planned));
  const listedIds = listed.map((item) => item.itemId);
  const stored = storedIndices(planned, listedIds);
  const readiness = useAppSelector((state) => listed.map((item) => isReady(state, item.itemId)), sameElements);
  const readyCount = readiness.filter(Boolean).length;
  const count = listed.length;

  const [previewId, setPreviewId] = useState<string | null>(null);
  const closePreview = useCallback(() => setPreviewId(null), []);
  const preview = listed.find((item) => item.itemId === previewId) ?? null;

  const list = useRef<HTMLOListElement>(null);
  const grips = useRef(new Map<string, HTMLButtonElement>());
  const [focused, setFocused] = useState<string | null>(null);
  const { margin } = useListPlace(list);
  // A run of show can hold the whole library: only the rows near the window are drawn, in one
  // unbroken run that also takes in the row being carried and the row whose grip has the focus.
  const virtualizer = useWindowVirtualizer<HTMLLIElement>({
    count,
    estimateSize: () => ROW_ESTIMATE,
    gap: ROW_GAP,
    overscan: OVERSCAN_ROWS,
    scrollMargin: margin,
    getItemKey: (index) => listed[index]?.itemId ?? index,
  });

  // The store moves ids within the stored list, which may still name items that left the catalogue.
  function moveTo(itemId: string, position: number) {
    const index = stored[position];
    if (index !== undefined) void store.moveInPlanTo(itemId, index);
  }
  const drag = useRowDrag(list, moveTo);

  function openPreview(event: MouseEvent<HTMLElement>, itemId: string) {
    if (isOwnControl(event.target, event.currentTarget)) return;
    // The grip is the handle for moving the row: a click on it leaves it focused for the arrow keys.
    if (drag.takeClick() && !isGrip(event.target)) setPreviewId(itemId);
  }

  function onGripKey(event: KeyboardEvent<HTMLButtonElement>, itemId: string, position: number) {
    if (!isReorderKey(event.key)) return;
    event.preventDefault();
    const target = keyTarget(event.key, position, count);
    if (target === null) return;
    moveTo(itemId, target);
    virtualizer.scrollToIndex(target);
    // Reordering moves the grip's element, which drops its focus; taking it back on the next frame
    // lets a rep hold an arrow key down.
    requestAnimationFrame(() => grips.current.get(itemId)?.focus());
  }

  const drawn = drawnRows(
    virtualizer,
    [drag.carried?.start ?? null, focused === null ? null : listedIds.indexOf(focused)],
    margin,
  );

  return (
    <section className="panel ros" aria-labelledby="ros-heading">
      <header className="ros__head">
        <h2 id="ros-heading">Your run of show</h2>
        {count > 0 && (
          <span className="ros__estimate mono faint" title={ESTIMATE_TOOLTIP}>
            ≈ {formatClock(seconds)} · {count} {count === 1 ? "item" : "items"}
          </span>
        )}
      </header>
      <p className="ros__hint dim">
        What you are going to show, in the order you are going to show it. Drag a row to move it, or focus its grip
        and use the arrow keys. Clicking a row shows what it is. Presenting from here uses this order, and it is kept
        on this laptop until you change it.
      </p>
      {count === 0 ? (
        <EmptyState />
      ) : (
        <>
          <ol
            ref={list}
            className={drag.carried ? "ros__list ros__list--dragging" : "ros__list"}
            aria-label="Run of show"
            start={drawn.first + 1}
            style={{ paddingTop: drawn.before, paddingBottom: drawn.after }}
            onFocus={(event) => setFocused(rowItemOf(event))}
            onBlur={(event) => {
              if (!(event.relatedTarget instanceof Node && event.currentTarget.contains(event.relatedTarget))) setFocused(null);
            }}
          >
            {listed.slice(drawn.first, drawn.last + 1).map((item, offset) => {
              const position = drawn.first + offset;
              return (
                <RunOfShowRow
                  key={item.itemId}
                  rowRef={virtualizer.measureElement}
                  item={item}
                  position={position}
                  count={count}
                  ready={readiness[position] ?? false}
                  carried={drag.carried?.itemId === item.itemId}
                  slotAbove={drag.dropSlot === position}
                  slotBelow={drag.dropSlot === count && position === count - 1}
                  gripRef={(element) => {
                    if (element) grips.current.set(item.itemId, element);
                    else grips.current.delete(item.itemId);
                  }}
                  onPress={(event) => drag.pressRow(event, item.itemId, position)}
                  onClick={(event) => openPreview(event, item.itemId)}
                  onGripKey={(event) => onGripKey(event, item.itemId, position)}
                  onPresent={() => void store.present(listedIds, position)}
                  onRemove={() => void store.removeFromPlan(item.itemId)}
                />
              );
            })}
          </ol>
          <div className="ros__controls">
            <button
              type="button"
              className="btn btn--primary"
              disabled={readyCount === 0}
              onClick={() => void store.present(listedIds, 0)}
            >
              <Icon name="play" size={18} />
              Present this run of show
            </button>
            <button type="button" className="btn btn--ghost" onClick={() => void store.clearPlan()}>
              Clear
            </button>
            {readyCount === 0 && <p className="faint">Nothing in this queue is on this laptop yet.</p>}
          </div>
        </>
      )}
      {preview && <PreviewDialog item={preview} onClose={closePreview} />}
    </section>
  );
}
