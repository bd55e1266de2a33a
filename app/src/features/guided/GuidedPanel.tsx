import type { BuyerContext } from "@orvane/shared";
import { useCallback, useState } from "react";
import { Icon } from "../../components/Icon.tsx";
import { PreviewDialog } from "../../components/media/PreviewDialog.tsx";
import { useAppSelector, usePresenterStore } from "../../state/store/react.ts";
import "./guided.css";
import { MeetingFields } from "./MeetingFields.tsx";
import { replaceLabel, summaryLine } from "./meeting.ts";
import { sameSlotViews, selectSlotViews, type SlotView } from "./slots.ts";
import { SlotRow } from "./SlotRow.tsx";

export interface GuidedPanelProps {
  /** Held by the library shell, so the meeting's description outlives a look at the library. */
  context: BuyerContext;
  onContextChange: (context: BuyerContext) => void;
}

const REPLACE_TOOLTIP = "Make this the order you present in. It replaces whatever is in your run of show.";

/** Describe the meeting, get an ordered plan with a reason per slot, then present it or make it your own. */
export function GuidedPanel({ context, onContextChange }: GuidedPanelProps) {
  const store = usePresenterStore();
  const hasManifest = useAppSelector((state) => state.manifest !== null);
  const suggestion = useAppSelector((state) => state.suggestion);
  const plannedCount = useAppSelector((state) => state.planned.length);
  const views = useAppSelector(selectSlotViews, sameSlotViews);
  const [busy, setBusy] = useState(false);
  const [preview, setPreview] = useState<SlotView | null>(null);
  const closePreview = useCallback(() => setPreview(null), []);

  const queue = views.map((view) => view.slot.itemId);
  const readyCount = views.filter((view) => view.ready).length;
  const arriving = views.length - readyCount;

  async function suggest() {
    setBusy(true);
    try {
      // A failure leaves the held plan as it was; the store words the notice.
      await store.suggest(context);
    } finally {
      setBusy(false);
    }
  }

  return (
    <section className="panel guided" aria-labelledby="guided-heading">
      <header className="guided__head">
        <h2 id="guided-heading">Suggest a run of show</h2>
        <p className="dim">Describe the meeting and get an ordered plan, with a reason per slot.</p>
      </header>
      <MeetingFields context={context} onChange={onContextChange} />
      <div className="guided__actions">
        <button type="button" className="btn btn--primary" disabled={busy || !hasManifest} onClick={() => void suggest()}>
          {busy ? "Scoring…" : "Suggest"}
        </button>
        {suggestion && (
          <>
            <button type="button" className="btn btn--ghost" onClick={() => store.clearSuggestion()}>
              Clear
            </button>
            <span className="guided__summary mono faint">
              {summaryLine(suggestion.slots.length, suggestion.totalSeconds, suggestion.targetSeconds)}
            </span>
          </>
        )}
      </div>
      {suggestion && (
        <>
          {suggestion.notes.map((note, index) => (
            <p key={index} className="banner banner--info">
              {note}
            </p>
          ))}
          {arriving > 0 && (
            <div className="banner banner--warn guided__arriving">
              <p>
                {arriving} of these are still arriving on this laptop. Everything published mirrors itself, so this
                usually clears on its own.
              </p>
              <button
                type="button"
                className="btn btn--secondary"
                onClick={() => void store.syncNow({ prefetchItemIds: queue })}
              >
                <Icon name="download" size={18} />
                Fetch them now
              </button>
            </div>
          )}
          {/* An empty plan offers nothing to present, and taking it over would only empty the rep's own. */}
          {views.length > 0 && (
            <ol className="guided__slots" aria-label="Suggested run of show">
              {views.map((view, position) => (
                <SlotRow key={`${position}-${view.slot.itemId}`} view={view} position={position} onLook={() => setPreview(view)} />
              ))}
            </ol>
          )}
          {views.length > 0 && (
            <div className="guided__actions">
              <button
                type="button"
                className="btn btn--primary"
                disabled={readyCount === 0}
                onClick={() => void store.present(queue, 0)}
              >
                <Icon name="play" size={18} />
                Present this run of show
              </button>
              <button
                type="button"
                className="btn btn--secondary"
                title={REPLACE_TOOLTIP}
                onClick={() => void store.setPlan(queue)}
              >
                {replaceLabel(plannedCount)}
              </button>
              {readyCount === 0 && <p className="faint">Nothing in this plan is downloaded yet.</p>}
            </div>
          )}
        </>
      )}
      {preview?.item && (
        <PreviewDialog item={preview.item} note={{ arc: preview.slot.arc, reason: preview.slot.reason }} onClose={closePreview} />
      )}
    </section>
  );
}
