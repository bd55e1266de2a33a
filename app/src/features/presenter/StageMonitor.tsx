import type { ReactNode } from "react";
import type { StageReport, StageState } from "@orvane/shared";
import type { UpNext } from "../../state/selectors/presenting.ts";
import type { StageWindowStatus } from "../../state/store/presenting.ts";
import { stageNote, stageWindowNote, type StageNote } from "./stage-notes.ts";
import { StageMiniature } from "./StageMiniature.tsx";
import { PointerPad, type PointerPadProps } from "./PointerPad.tsx";

export interface StageMonitorProps {
  state: StageState;
  report: StageReport | null;
  upNext: UpNext | null;
  deckPageCount: number;
  stageWindow: StageWindowStatus;
  onReopenStage: () => void;
  /** The rep's private look at another entry or page, drawn where the next one is otherwise. */
  lookAhead?: ReactNode;
  /** The rep's answer to a monitor offered to the Stage. */
  onMonitorOffer?: (move: boolean) => void;
  /** Plays a link clicked on the copy's deck page on the Stage. */
  onPlayLink?: (address: string) => void;
  /** The pointer the client sees: whether it is on, and where the rep points. */
  pointer?: { on: boolean; onToggle: () => void; onPoint: PointerPadProps["onPoint"] };
}

function Note({ note, onAction }: { note: StageNote; onAction: () => void }) {
  return (
    <div className={`stage-monitor__note stage-monitor__note--${note.tone}`} role="status">
      <p>{note.first}</p>
      <p className="dim">{note.second}</p>
      {note.action && (
        <button type="button" className="btn btn--secondary btn--tiny" onClick={onAction}>
          {note.action}
        </button>
      )}
    </div>
  );
}

/** What the client sees, in the caption's words. */
export function seen(state: StageState, stageWindow: StageWindowStatus): string {
  if (stageWindow.window === "closed") return "nothing — the Stage window is closed";
  if (stageWindow.window === "minimised") return "nothing — the Stage window is minimised";
  return state.blank ? "black — the Stage is blanked" : (state.title ?? "");
}

/** A deck's next page while it has one, the next entry's cover otherwise. */
function Next({ state, deckPageCount, upNext }: { state: StageState; deckPageCount: number; upNext: UpNext | null }) {
  const nextPage = state.deckPage + 1;
  if (!state.blank && state.kind === "deck" && state.url && nextPage <= deckPageCount) {
    return (
      <figure className="stage-monitor__next">
        <StageMiniature state={{ ...state, deckPage: nextPage, stale: false }} video={null} label="The next page of the deck" />
        <figcaption className="stage-monitor__caption dim">Next page: {nextPage}</figcaption>
      </figure>
    );
  }
  return (
    <figure className="stage-monitor__next">
      <div className="stage-monitor__cover">{upNext?.cover && <img src={upNext.cover} alt="" draggable={false} />}</div>
      <figcaption className="stage-monitor__caption dim">{upNext ? `Up next: ${upNext.item.title}` : "Last in the run of show"}</figcaption>
    </figure>
  );
}

/**
 * The rep's view of the shared window, as a presenter view gives it: what the client sees now,
 * small, the entry after it, and anything about the Stage the rep must know and the client must not see.
 */
export function StageMonitor({ state, report, upNext, deckPageCount, stageWindow, onReopenStage, lookAhead, pointer, onPlayLink, onMonitorOffer }: StageMonitorProps) {
  const windowNote = stageWindowNote(stageWindow);
  const note = stageNote(state, report);
  const onScreen = stageWindow.window !== "closed" && stageWindow.window !== "minimised";
  const video = report?.url === state.url ? (report?.video ?? null) : null;
  return (
    <section className="stage-monitor" aria-label="Stage preview">
      <div className={lookAhead ? "stage-monitor__views stage-monitor__views--looking" : "stage-monitor__views"}>
        <figure className="stage-monitor__now">
          {pointer?.on && !state.blank ? (
            <PointerPad kind={state.kind} url={state.url} onPoint={pointer.onPoint}>
              <StageMiniature state={state} video={video} />
            </PointerPad>
          ) : (
            <StageMiniature state={state} video={video} onLink={onPlayLink} />
          )}
          <figcaption className="stage-monitor__caption">
            <span className="presenter-badge presenter-badge--info">Client sees</span>{" "}
            {seen(state, stageWindow)}
            {onScreen && !state.blank && state.link !== undefined && <span className="dim"> · playing a video linked from page {state.deckPage}</span>}
            {onScreen && !state.blank && state.kind === "deck" && state.link === undefined && (
              <span className="mono dim">
                {" "}
                · page {state.deckPage}
                {deckPageCount > 0 && ` of ${deckPageCount}`}
              </span>
            )}
            {pointer && (
              <button type="button" className="btn btn--ghost btn--tiny stage-monitor__pointer" aria-pressed={pointer.on} onClick={pointer.onToggle}>
                {pointer.on ? "Pointer on" : "Pointer off"}
              </button>
            )}
          </figcaption>
        </figure>
        {lookAhead ?? <Next state={state} deckPageCount={deckPageCount} upNext={upNext} />}
      </div>
      {stageWindow.offeredMonitor !== null && onMonitorOffer && (
        <div className="stage-monitor__note stage-monitor__note--info" role="status">
          <p>A monitor was plugged in. Move the Stage there, full screen, and keep this screen for the cockpit?</p>
          <button type="button" className="btn btn--secondary btn--tiny" onClick={() => onMonitorOffer(true)}>
            Move the Stage there
          </button>{" "}
          <button type="button" className="btn btn--ghost btn--tiny" onClick={() => onMonitorOffer(false)}>
            Keep it here
          </button>
        </div>
      )}
      {windowNote && <Note note={windowNote} onAction={onReopenStage} />}
      {note && <Note note={note} onAction={onReopenStage} />}
      <p className="stage-monitor__hint faint">
        {/* The main window is titled plain "Orvane Presenter": naming the product alone would send the rep to share this cockpit. */}
        {stageWindow.stageTitle ? `Share the window titled “${stageWindow.stageTitle}” — not this one.` : "Share the Stage window — not this one."} That
        window contains only the asset, so nothing on this cockpit is ever seen by the client.
      </p>
    </section>
  );
}
