import type { StageState } from "@orvane/shared";
import { StageMiniature } from "./StageMiniature.tsx";

/** An entry or a page the rep opened privately: which entry, and on which page of a deck. */
export interface LookAheadAt {
  index: number;
  page: number;
}

export interface LookAheadProps {
  /** The entry drawn by the Stage's own rule, so it looks as it would for the client; null while it is read. */
  state: StageState | null;
  page: number;
  /** 0 while the deck is not counted. */
  pageCount: number;
  /** What the client sees meanwhile, in the caption's words. */
  clientSees: string;
  onPage: (page: number) => void;
  onShow: () => void;
  onBack: () => void;
}

/**
 * The rep's private look at another entry or another page. It says in words that the client does
 * not see it, since it sits beside the copy of what the client does see and looks just like it.
 */
export function LookAhead({ state, page, pageCount, clientSees, onPage, onShow, onBack }: LookAheadProps) {
  const isDeck = state?.kind === "deck";
  return (
    <figure className="look-ahead" aria-label="Looking ahead">
      <p className="look-ahead__private">
        <span className="presenter-badge presenter-badge--warn">Only you see this</span> The client still sees {clientSees}.
      </p>
      {state && <StageMiniature state={{ ...state, deckPage: page }} video={null} label="What only you see" />}
      <figcaption className="look-ahead__caption">
        <span className="look-ahead__title">{state?.title ?? "Reading…"}</span>
        {isDeck && (
          <span className="look-ahead__pages">
            <button type="button" className="btn btn--secondary btn--tiny" disabled={page <= 1} onClick={() => onPage(page - 1)}>
              ‹ Page
            </button>
            <span className="mono">
              {page}
              {pageCount > 0 && ` / ${pageCount}`}
            </span>
            <button
              type="button"
              className="btn btn--secondary btn--tiny"
              disabled={pageCount > 0 && page >= pageCount}
              onClick={() => onPage(page + 1)}
            >
              Page ›
            </button>
          </span>
        )}
      </figcaption>
      <div className="look-ahead__actions">
        <button type="button" className="btn btn--primary" disabled={state?.url == null} onClick={onShow}>
          Show on the Stage
        </button>
        <button type="button" className="btn btn--ghost" onClick={onBack}>
          Back to the Stage
        </button>
      </div>
    </figure>
  );
}
