import { humanize, type ItemKind } from "@orvane/shared";
import { useEffect, useRef, useState } from "react";
import { messageOf } from "../../../state/store/core.ts";
import { usePresenterStore } from "../../../state/store/react.ts";
import type { StudioItemDetail } from "../../../state/store/studio.ts";
import { useEscapeKey } from "../../../components/useEscapeKey.ts";
import { useDialogFocus } from "../../../components/useDialogFocus.ts";
import { SCORES, chooseScore, judgedTags, scoresOf, type Scores } from "./judgement.ts";
import { ErrorBanner } from "../../../components/ErrorBanner.tsx";

export interface JudgeDialogProps {
  itemId: string;
  /** As the board knows them, so the dialog has a heading before the item arrives. */
  title: string;
  kind: ItemKind;
  onClose: () => void;
  onJudged: () => void;
}

/** The two questions guided mode weighs most, asked without going through the catalogue. */
export function JudgeDialog({ itemId, title, kind, onClose, onJudged }: JudgeDialogProps) {
  const store = usePresenterStore();
  const [detail, setDetail] = useState<StudioItemDetail | null>(null);
  const [scores, setScores] = useState<Scores>({ crowdPleaser: null, dealCloser: null });
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [dirty, setDirty] = useState(false);
  const panel = useRef<HTMLElement>(null);
  useEscapeKey(onClose);
  useDialogFocus(panel);

  useEffect(() => {
    panel.current?.focus();
    let open = true;
    store.studio.readItem(itemId).then(
      (loaded) => {
        if (!open) return;
        setDetail(loaded);
        setScores(scoresOf(loaded.tags.signals));
        setDirty(false);
      },
      (failure: unknown) => {
        if (open) setError(messageOf(failure, "Could not load that item"));
      },
    );
    return () => {
      open = false;
    };
  }, [store, itemId]);

  async function save() {
    if (!detail || busy) return;
    setBusy(true);
    try {
      await store.studio.saveItem(itemId, { tags: judgedTags(detail.tags, scores) });
      // The local manifest carries the signals guided mode scores here, so it follows at once.
      void store.refreshCatalogue();
      onJudged();
      onClose();
    } catch (failure) {
      setError(messageOf(failure, "Could not save"));
    } finally {
      setBusy(false);
    }
  }

  const scoring = detail !== null && !busy;
  const summary = detail?.summary;
  return (
    <div className="backdrop" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <section
        ref={panel}
        className="dialog panel judge"
        role="dialog"
        aria-modal="true"
        aria-labelledby="judge-title"
        tabIndex={-1}
      >
        <header className="dialog__head">
          <span className="eyebrow">Judge this item</span>
          <h2 id="judge-title">{detail?.title ?? title}</h2>
          <p className="dim">
            {humanize(detail?.kind ?? kind)}
            {summary ? ` · ${summary}` : ""}
          </p>
        </header>
        <ErrorBanner message={error} />
        <p className="faint">One score is enough to take it off the list. Guided mode needs an opinion about how it lands, not a form.</p>
        {SCORES.map(({ key, label }) => (
          <div key={key} className="judge__row" role="group" aria-label={label}>
            <span className="judge__label">{label}</span>
            <span className="judge__chips">
              {[1, 2, 3, 4, 5].map((value) => (
                <button
                  key={value}
                  type="button"
                  className={scores[key] === value ? "chip chip--inverted" : "chip"}
                  aria-pressed={scores[key] === value}
                  disabled={!scoring}
                  onClick={() => {
                    setScores((current) => chooseScore(current, key, value));
                    setDirty(true);
                  }}
                >
                  {value}
                </button>
              ))}
            </span>
            <span className="faint">{scores[key] === null ? "not judged" : `${scores[key]} / 5`}</span>
          </div>
        ))}
        <footer className="dialog__foot">
          <p className="note faint">{detail ? "Pressing a score again clears it back to unjudged." : "Loading…"}</p>
          <button type="button" className="btn btn--secondary" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            className="btn btn--primary"
            disabled={busy || !detail || !dirty}
            onClick={() => void save()}
          >
            {busy ? "Saving…" : dirty ? "Save judgement" : "Saved"}
          </button>
        </footer>
      </section>
    </div>
  );
}
