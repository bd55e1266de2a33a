import { FACET_LABELS, type FacetKey } from "@orvane/shared";
import { useState } from "react";
import { Icon } from "../../components/Icon.tsx";

export interface FacetAdderProps {
  facet: FacetKey;
  onAdd: (facet: FacetKey, value: string) => Promise<void>;
}

/** Adds a value to a facet's vocabulary; the server answers with the slug it stored. */
export function FacetAdder({ facet, onAdd }: FacetAdderProps) {
  const label = FACET_LABELS[facet];
  const [open, setOpen] = useState(false);
  const [value, setValue] = useState("");
  const [busy, setBusy] = useState(false);

  function close() {
    setValue("");
    setOpen(false);
  }

  async function submit() {
    const trimmed = value.trim();
    if (!trimmed || busy) return;
    setBusy(true);
    try {
      await onAdd(facet, trimmed);
    } finally {
      setBusy(false);
      close();
    }
  }

  if (!open) {
    return (
      <button type="button" className="chip chip--dashed" title={`Add a ${label.toLowerCase()}`} onClick={() => setOpen(true)}>
        {/* The bundled face has no full-width plus, so the sign is our own icon. */}
        <Icon name="plus" size={14} />
        Add
      </button>
    );
  }
  return (
    <form
      className="facet-adder"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <input
        className="input facet-adder__input"
        autoFocus
        placeholder={label}
        aria-label={`New ${label.toLowerCase()}`}
        disabled={busy}
        value={value}
        onChange={(event) => setValue(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Escape") {
            event.preventDefault();
            close();
          }
        }}
      />
      <button type="submit" className="btn btn--tiny btn--primary" disabled={busy || value.trim() === ""}>
        {busy ? "…" : "Add"}
      </button>
      <button type="button" className="btn btn--tiny btn--ghost" onClick={close}>
        Cancel
      </button>
    </form>
  );
}
