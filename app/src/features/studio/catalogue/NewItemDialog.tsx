import { useEffect, useRef, useState, type FormEvent } from "react";
import { messageOf } from "../../../state/store/core.ts";
import { usePresenterStore } from "../../../state/store/react.ts";
import { useEscapeKey } from "../../../components/useEscapeKey.ts";
import { useDialogFocus } from "../../../components/useDialogFocus.ts";
import { ErrorBanner } from "../../../components/ErrorBanner.tsx";

export interface NewItemDialogProps {
  onClose: () => void;
  onCreated: (itemId: string) => void;
}

/**
 * Asks only for a name: the first file uploaded decides the kind, and everything else is edited
 * in the editor this opens next.
 */
export function NewItemDialog({ onClose, onCreated }: NewItemDialogProps) {
  const store = usePresenterStore();
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);
  useEscapeKey(onClose);
  const panel = useRef<HTMLElement>(null);
  useDialogFocus(panel);

  useEffect(() => field.current?.focus(), []);

  async function create(event: FormEvent) {
    event.preventDefault();
    const title = name.trim();
    if (title === "" || busy) return;
    setBusy(true);
    setError(null);
    try {
      // The kind is a placeholder the request has to carry; the first upload reclassifies the item.
      const created = await store.studio.createItem({ title, kind: "video", summary: null, clientName: null });
      onCreated(created.id);
    } catch (failure) {
      setError(messageOf(failure, "Could not create that item"));
      setBusy(false);
    }
  }

  return (
    <div className="backdrop" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <section ref={panel} className="dialog panel" role="dialog" aria-modal="true" aria-labelledby="new-item-title">
        <header className="dialog__head">
          <span className="eyebrow">New item</span>
          <h2 id="new-item-title">What is it called?</h2>
          <p className="dim">
            The name is the only thing that has to exist now. The file decides whether it is a video, an image or a deck
            when you upload it, and the rest is in the editor this opens next.
          </p>
        </header>
        <ErrorBanner message={error} />
        <form className="form" onSubmit={(event) => void create(event)} noValidate>
          <div className="field">
            <label htmlFor="new-item-name">Name</label>
            <input
              ref={field}
              id="new-item-name"
              className="input"
              placeholder="e.g. Kestrel Bay Towers walkthrough"
              autoComplete="off"
              value={name}
              disabled={busy}
              onChange={(event) => setName(event.target.value)}
            />
          </div>
          <footer className="dialog__foot">
            <p className="note faint">Named now, described later.</p>
            <button type="button" className="btn btn--secondary" disabled={busy} onClick={onClose}>
              Cancel
            </button>
            <button type="submit" className="btn btn--primary" disabled={busy || name.trim() === ""}>
              {busy ? "Creating…" : "Create and open"}
            </button>
          </footer>
        </form>
      </section>
    </div>
  );
}
