import type { ItemEditorModel } from "./useItemEditor.ts";
import { purgeConfirmed } from "./useItemEditor.ts";

/** Archiving keeps everything and can be undone, so a plain question is enough. */
export function ArchiveConfirmation({ editor, title }: { editor: ItemEditorModel; title: string }) {
  return (
    <div className="banner banner--warn item-editor__confirm" role="alertdialog" aria-label="Remove from catalogue">
      <p>
        Remove <strong>{title}</strong> from the catalogue? Reps stop seeing it on their next sync. Its files and its watch
        history are kept, so nothing is lost — you can put it back from the catalogue’s <em>Removed</em> view.
      </p>
      <div className="item-editor__actions">
        <button type="button" className="btn btn--danger" disabled={editor.busy} onClick={() => void editor.archive()}>
          {editor.busy ? "Removing…" : "Remove it"}
        </button>
        <button type="button" className="btn btn--ghost" disabled={editor.busy} onClick={editor.closeRemoving}>
          Keep it
        </button>
      </div>
    </div>
  );
}

/** Destroying cannot be undone, so the exact title has to be typed first. */
export function PurgeConfirmation({ editor, title }: { editor: ItemEditorModel; title: string }) {
  const confirmed = purgeConfirmed(editor.purgeText, title);
  return (
    <div className="banner banner--warn item-editor__confirm" role="alertdialog" aria-label="Delete for ever">
      <p>
        Delete <strong>{title}</strong> for ever? Its files are removed from storage, and so is everything else that exists
        only because of it: every version, every rating a rep gave it, and the record of it being shown in a meeting.
        Removing it from the catalogue keeps all of that and is reversible — this keeps none of it and is not.
      </p>
      <p>
        Every rep’s copy is deleted the next time that laptop syncs. A machine that never syncs again keeps what it already
        downloaded — nothing here can reach it.
      </p>
      <p>
        Type the item’s name to confirm: <strong>{title}</strong>
      </p>
      <div className="item-editor__actions">
        <input
          className="input"
          placeholder={title}
          aria-label="Type the item's name to confirm deleting it for ever"
          autoComplete="off"
          spellCheck={false}
          disabled={editor.busy}
          value={editor.purgeText}
          onChange={(event) => editor.setPurgeText(event.target.value)}
        />
        <button
          type="button"
          className="btn btn--danger"
          disabled={editor.busy || !confirmed}
          onClick={() => void editor.purge()}
        >
          {editor.busy ? "Deleting…" : "Delete for ever"}
        </button>
        <button type="button" className="btn btn--ghost" disabled={editor.busy} onClick={editor.closePurging}>
          Keep it
        </button>
      </div>
    </div>
  );
}

/** Reps already hold this master, so swapping it sends every laptop the new file; a new version would not. */
export function ReplaceConfirmation({ editor, file, versionNo }: { editor: ItemEditorModel; file: File; versionNo: number }) {
  return (
    <div className="banner banner--warn item-editor__confirm" role="alertdialog" aria-label="Replace the master">
      <p>
        Replace the master of v{versionNo} with <strong>{file.name}</strong>? Reps have v{versionNo} now: every laptop downloads
        the new file again on its next sync, and the old one is gone from the catalogue.
      </p>
      <p>To keep v{versionNo} with reps until the new file is checked, open a new version and upload it there instead.</p>
      <div className="item-editor__actions">
        <button type="button" className="btn btn--primary" onClick={editor.replaceMaster}>
          Replace the master
        </button>
        <button type="button" className="btn btn--secondary" onClick={editor.newVersionInstead}>
          Open a new version instead
        </button>
        <button type="button" className="btn btn--ghost" onClick={editor.keepMaster}>
          Keep it
        </button>
      </div>
    </div>
  );
}
