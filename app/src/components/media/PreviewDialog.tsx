import { formatBytes, formatDurationMs, humanize, type ManifestItem } from "@orvane/shared";
import { useEffect, useRef } from "react";
import { ownEntry } from "../../state/state.ts";
import { useDialogFocus } from "../useDialogFocus.ts";
import { useAppSelector } from "../../state/store/react.ts";
import { Cover } from "./MediaCard.tsx";
import { pagesNote } from "./cardFacts.ts";
import { useCover } from "./useCover.ts";

export interface PreviewDialogProps {
  item: ManifestItem;
  note?: PreviewNote;
  onClose: () => void;
}

export function PreviewDialog({ item, note, onClose }: PreviewDialogProps) {
  const ready = useAppSelector((state) => ownEntry(state.local.versions, item.itemId)?.state === "ready");
  const cover = useCover(item);
  return <PreviewDialogView item={item} cover={cover} ready={ready} note={note} onClose={onClose} />;
}

export interface PreviewNote {
  arc?: string | null;
  reason?: string | null;
}

export interface PreviewDialogViewProps {
  item: ManifestItem;
  cover: string | null;
  ready: boolean;
  note?: PreviewNote;
  onClose: () => void;
}

/** What a list row is, without leaving the list. Nothing here plays: that is still Present's job. */
export function PreviewDialogView({ item, cover, ready, note, onClose }: PreviewDialogViewProps) {
  const panel = useRef<HTMLElement>(null);
  useDialogFocus(panel);

  useEffect(() => {
    // The panel takes the focus so that Escape has somewhere to land.
    panel.current?.focus();
    function onKey(event: KeyboardEvent) {
      if (event.key === "Escape") onClose();
    }
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  const facts = [`v${item.versionNo}`];
  // A deck reports pages, never a running time of 0:00.
  const length = item.kind === "deck" ? pagesNote(item) : item.runtimeMs > 0 ? formatDurationMs(item.runtimeMs) : null;
  if (length) facts.push(length);
  facts.push(formatBytes(item.payloadBytes));
  const titleId = `preview-title-${item.itemId}`;

  return (
    <div className="backdrop" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <section ref={panel} className="dialog panel preview" role="dialog" aria-modal="true" aria-labelledby={titleId} tabIndex={-1}>
        <div className="preview__cover">
          <Cover src={cover} kind={item.kind} />
        </div>
        <span className="eyebrow">{note?.arc ? `Slot ${note.arc}` : humanize(item.kind)}</span>
        <h2 id={titleId}>{item.title}</h2>
        <p className="dim">{facts.join(" · ")}</p>
        {item.tags.signals.showWhen && <p className="preview__cue">Show when: {item.tags.signals.showWhen}</p>}
        {note?.reason && <p className="faint">{note.reason}</p>}
        <footer className="dialog__foot">
          <p className="note dim">{ready ? "On this laptop, ready to present." : "Still arriving on this laptop."}</p>
          <button type="button" className="btn btn--secondary" onClick={onClose}>
            Close
          </button>
        </footer>
      </section>
    </div>
  );
}
