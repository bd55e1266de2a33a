import { formatClock } from "@orvane/shared";
import { useCallback, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { Icon } from "../../components/Icon.tsx";
import { PreviewDialog } from "../../components/media/PreviewDialog.tsx";
import { secondsFor, selectPlannedItems } from "../../state/selectors.ts";
import { ownEntry, type AppState } from "../../state/state.ts";
import { sameElements, useAppSelector, usePresenterStore } from "../../state/store/react.ts";
import { isReorderKey, keyTarget, storedIndices } from "./positions.ts";
import { RunOfShowRow } from "./RunOfShowRow.tsx";
import { isGrip, isOwnControl, useRowDrag } from "./useRowDrag.ts";

const ESTIMATE_TOOLTIP =
  "Roughly how long this runs. A deck counts as thirty seconds a page and a still as a minute, because that is how long they take to show.";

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
    // Reordering moves the grip's element, which drops its focus; taking it back on the next frame
    // lets a rep hold an arrow key down.
    requestAnimationFrame(() => grips.current.get(itemId)?.focus());
  }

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
          <ol ref={list} className={drag.carried ? "ros__list ros__list--dragging" : "ros__list"} aria-label="Run of show">
            {listed.map((item, position) => (
              <RunOfShowRow
                key={item.itemId}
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
            ))}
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
