import { FACET_KEYS, FACET_LABELS, humanize, type FacetKey } from "@orvane/shared";
import { useCallback } from "react";
import { sameElements, useAppSelector, usePresenterStore } from "../../../state/store/react.ts";
import { selectFacetValues } from "../../../state/selectors/facets.ts";
import { FacetAdder } from "../../filters/FacetAdder.tsx";
import type { StudioItemDetail } from "../../../state/store/studio.ts";
import { changelogAccepted, type EditableCue, type EditableScore, type ItemEditorModel } from "./useItemEditor.ts";

const SCORES: { key: EditableScore; label: string }[] = [
  { key: "crowdPleaser", label: "Crowd pleaser" },
  { key: "dealCloser", label: "Deal closer" },
];

const CUES: { key: EditableCue; label: string; placeholder: string }[] = [
  { key: "showWhen", label: "Show it when", placeholder: "The room this is for, in the words a rep would use out loud." },
  { key: "avoidWhen", label: "Put it away when", placeholder: "The situation where this would land badly." },
];

interface FieldsProps {
  editor: ItemEditorModel;
  detail: StudioItemDetail;
}

export function HowItLands({ editor, detail }: FieldsProps) {
  const signals = detail.tags.signals;
  return (
    <section className="panel item-editor__panel" aria-label="How it lands">
      <h3 className="eyebrow">How it lands</h3>
      <p className="faint">Two scores, not nine. Only these two change a recommendation.</p>
      <div className="item-editor__scores">
        {SCORES.map(({ key, label }) => (
          <div className="field" key={key}>
            <label htmlFor={`score-${key}`}>{label}</label>
            <select
              id={`score-${key}`}
              className="input"
              value={signals[key] ?? ""}
              onChange={(event) => editor.edits.score(key, event.target.value === "" ? null : Number(event.target.value))}
            >
              <option value="">Not judged</option>
              {[1, 2, 3, 4, 5].map((score) => (
                <option key={score} value={score}>
                  {score} / 5
                </option>
              ))}
            </select>
          </div>
        ))}
      </div>
      {CUES.map(({ key, label, placeholder }) => (
        <div className="field" key={key}>
          <label htmlFor={`cue-${key}`}>{label}</label>
          <textarea
            id={`cue-${key}`}
            className="input item-editor__textarea"
            placeholder={placeholder}
            value={signals[key] ?? ""}
            onChange={(event) => editor.edits.cue(key, event.target.value)}
          />
        </div>
      ))}
    </section>
  );
}

export function WhatItIs({ editor, detail }: FieldsProps) {
  return (
    <section className="panel item-editor__panel" aria-label="What it is">
      <h3 className="eyebrow">What it is</h3>
      <div className="field">
        <label htmlFor="item-title">Title</label>
        <input id="item-title" className="input" value={detail.title} onChange={(event) => editor.edits.title(event.target.value)} />
      </div>
      <div className="field">
        <label htmlFor="item-summary">Summary</label>
        <textarea
          id="item-summary"
          className="input item-editor__textarea"
          value={detail.summary ?? ""}
          onChange={(event) => editor.edits.summary(event.target.value)}
        />
      </div>
    </section>
  );
}

function FacetRow({ facet, values, onToggle, administrator }: { facet: FacetKey; values: string[]; onToggle: (value: string) => void; administrator: boolean }) {
  const store = usePresenterStore();
  // The item's own values are offered too, so one no longer in the vocabulary can still be taken off.
  const offered = useAppSelector(useCallback((state) => selectFacetValues(state, facet, values), [facet, values]), sameElements);
  const label = FACET_LABELS[facet];
  return (
    <div className="chip-row" role="group" aria-label={label}>
      <span className="field-label">{label}</span>
      <div className="chip-row__chips">
        {offered.map((value) => {
          const active = values.includes(value);
          return (
            <button
              key={value}
              type="button"
              className={active ? "chip chip--active" : "chip"}
              aria-pressed={active}
              onClick={() => onToggle(value)}
            >
              {humanize(value)}
            </button>
          );
        })}
        {administrator && <FacetAdder facet={facet} onAdd={store.addFacetValue} />}
      </div>
    </div>
  );
}

export function WhereItFits({ editor, detail, administrator }: FieldsProps & { administrator: boolean }) {
  return (
    <section className="panel item-editor__panel" aria-label="Where it fits">
      <h3 className="eyebrow">Where it fits</h3>
      <p className="faint">
        These three are what reps filter by, and this workspace can add its own values to any of them in the library’s filter
        panel.
      </p>
      {FACET_KEYS.map((facet) => (
        <FacetRow
          key={facet}
          facet={facet}
          values={detail.tags.facets[facet]}
          administrator={administrator}
          onToggle={(value) => editor.edits.toggleFacet(facet, value)}
        />
      ))}
    </section>
  );
}

export function NewVersion({ editor, detail }: { editor: ItemEditorModel; detail: StudioItemDetail }) {
  const open = detail.openVersion;
  return (
    <section className="panel item-editor__panel" aria-label="New version">
      <h3 className="eyebrow">New version</h3>
      <p className="faint">
        A changelog is required, because “which deck did we show them, and what changed since” is the question this system
        exists to answer.
      </p>
      {open && <p className="faint">v{open.versionNo} is open. Publish it before opening another.</p>}
      <input
        ref={editor.changelogField}
        className="input"
        aria-label="Changelog"
        placeholder="What changed, in one line"
        value={editor.changelog}
        onChange={(event) => editor.setChangelog(event.target.value)}
      />
      <button
        type="button"
        className="btn btn--secondary"
        disabled={editor.busy || open != null || !changelogAccepted(editor.changelog)}
        onClick={() => void editor.openVersion()}
      >
        Open a new version
      </button>
    </section>
  );
}
