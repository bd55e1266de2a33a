import { formatRelative, isAdminRole, ITEM_STATUS_LABELS } from "@orvane/shared";
import { Icon } from "../../../components/Icon.tsx";
import { useAppSelector } from "../../../state/store/react.ts";
import type { StudioItemDetail } from "../../../state/store/studio.ts";
import { ArchiveConfirmation, PurgeConfirmation } from "./Confirmations.tsx";
import { FileSection } from "./FileSection.tsx";
import { HowItLands, NewVersion, WhatItIs, WhereItFits } from "./ItemFields.tsx";
import { PurgedPage } from "./PurgedPage.tsx";
import { publishable, useItemEditor, type ItemEditorModel } from "./useItemEditor.ts";
import "./editor.css";
import { ErrorBanner } from "../../../components/ErrorBanner.tsx";

export interface ItemEditorProps {
  itemId: string;
  onClose: () => void;
  /** Names where closing returns to; the board passes its own. */
  backLabel?: string;
}

const BACK_AS_DRAFT = "Back in the catalogue as a draft. Publish it when you want reps to see it again.";

function statusLine(detail: StudioItemDetail): string {
  const status = detail.status === "published" ? "Live for reps" : ITEM_STATUS_LABELS[detail.status];
  return `${status} · v${detail.currentVersion?.versionNo ?? 0} · updated ${formatRelative(detail.updatedAt)}`;
}

/** Publishing hands reps the opened version when there is one, so it is that version's file the button waits for. */
function PublishButton({ editor, detail }: { editor: ItemEditorModel; detail: StudioItemDetail }) {
  const ready = publishable(detail);
  // A live item with an opened version publishes that version in place of the one reps have.
  const next = detail.status === "published" ? detail.openVersion : null;
  const current = detail.currentVersion?.versionNo;
  let title: string;
  if (next) title = ready ? `Give every rep v${next.versionNo} in place of v${current}` : `Upload a file into v${next.versionNo} first — reps keep v${current} until then`;
  else title = ready ? "Publish it to every rep" : "Upload a file first — a published item with nothing to play never reaches a rep";
  return (
    <button type="button" className="btn btn--primary" title={title} disabled={editor.busy || !ready} onClick={() => void editor.save("published")}>
      {next ? `Publish v${next.versionNo} to reps` : "Publish to reps"}
    </button>
  );
}

function HeadButtons({ editor, detail, administrator }: { editor: ItemEditorModel; detail: StudioItemDetail; administrator: boolean }) {
  const { busy } = editor;
  const archived = detail.status === "archived";
  return (
    <div className="item-editor__actions">
      {archived ? (
        <button
          type="button"
          className="btn btn--primary"
          title="Put it back in the catalogue as a draft. Reps see it again once you publish it."
          disabled={busy}
          onClick={() => void editor.save("draft", BACK_AS_DRAFT)}
        >
          Put back in the catalogue
        </button>
      ) : detail.status === "published" ? (
        <>
          <button type="button" className="btn btn--secondary" title="Take it out of the catalogue" disabled={busy} onClick={() => void editor.save("draft")}>
            Unpublish
          </button>
          {detail.openVersion && <PublishButton editor={editor} detail={detail} />}
        </>
      ) : (
        <PublishButton editor={editor} detail={detail} />
      )}
      <button type="button" className="btn btn--secondary" disabled={busy || !editor.dirty} onClick={() => void editor.save()}>
        {busy ? "Saving…" : editor.dirty ? "Save changes" : "Saved"}
      </button>
      {!archived && !editor.removing && (
        <button
          type="button"
          className="btn btn--danger"
          title="Take it out of the catalogue. The files and the watch history are kept."
          disabled={busy}
          onClick={editor.openRemoving}
        >
          Remove from catalogue
        </button>
      )}
      {administrator && !editor.purging && (
        <button
          type="button"
          className="btn btn--danger"
          title="Delete it, its files and its history. Archiving keeps those; this keeps none of them."
          disabled={busy}
          onClick={editor.openPurging}
        >
          Delete for ever
        </button>
      )}
    </div>
  );
}

/** One catalogue item, edited in place of the whole studio section. */
export function ItemEditor({ itemId, onClose, backLabel = "Back to the catalogue" }: ItemEditorProps) {
  const editor = useItemEditor(itemId);
  const role = useAppSelector((state) => state.user?.role ?? null);
  const administrator = role !== null && isAdminRole(role);
  const { detail } = editor;

  if (editor.purged) return <PurgedPage result={editor.purged} backLabel={backLabel} onClose={onClose} />;
  const back = (
    <button type="button" className="btn btn--ghost" onClick={onClose}>
      <Icon name="back" size={16} />
      {backLabel}
    </button>
  );
  if (!detail) {
    // An item that cannot be loaded must still let the person go back.
    return (
      <section className="item-editor">
        <header className="item-editor__head">{back}</header>
        {editor.error ? (
          <ErrorBanner message={editor.error} />
        ) : (
          <p className="faint">Loading…</p>
        )}
      </section>
    );
  }

  return (
    <section className="item-editor" aria-label={`Editing ${detail.title}`}>
      <header className="item-editor__head">
        {back}
        <div className="item-editor__title">
          <h2>{detail.title}</h2>
          <p className="faint">{statusLine(detail)}</p>
        </div>
        <HeadButtons editor={editor} detail={detail} administrator={administrator} />
      </header>
      <ErrorBanner message={editor.error} />
      {editor.notice && (
        <div className={editor.notice.failed ? "banner banner--warn" : "banner banner--info"} role="status">
          {editor.notice.text}
        </div>
      )}
      {editor.removing && <ArchiveConfirmation editor={editor} title={detail.title} />}
      {editor.purging && <PurgeConfirmation editor={editor} title={detail.title} />}
      <div className="item-editor__columns">
        <div className="item-editor__main">
          <FileSection editor={editor} detail={detail} />
          <HowItLands editor={editor} detail={detail} />
        </div>
        <div className="item-editor__side">
          <WhatItIs editor={editor} detail={detail} />
          <WhereItFits editor={editor} detail={detail} administrator={administrator} />
          <NewVersion editor={editor} detail={detail} />
        </div>
      </div>
    </section>
  );
}
