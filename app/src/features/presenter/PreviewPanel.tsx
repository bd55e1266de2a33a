import type { ManifestItem } from "@orvane/shared";
import { APP_VERSION } from "../../state/store/session.ts";

/**
 * The shell titles the Stage window with this (adding "— app loaded" once its page runs). The
 * main window is titled plain "Orvane Presenter", so naming only that would send the rep to share
 * this cockpit.
 */
export const STAGE_WINDOW_TITLE = `Orvane Presenter ${APP_VERSION} — Stage`;

export interface PreviewPanelProps {
  item: ManifestItem | null;
  blank: boolean;
  deckPage: number;
  deckPageCount: number;
}

/**
 * Names what is on the Stage rather than showing it: a second playing copy of a video would
 * double the audio in the meeting.
 */
export function PreviewPanel({ item, blank, deckPage, deckPageCount }: PreviewPanelProps) {
  if (blank) return <section className="presenter-preview presenter-preview--blank" aria-label="Stage preview" />;
  const seconds = item && item.runtimeMs !== 0 ? `${Math.round(item.runtimeMs / 1000)}s` : "";
  return (
    <section className="presenter-preview" aria-label="Stage preview">
      <span className="presenter-badge presenter-badge--info">Sharing in a separate Stage window</span>
      <h2 className="presenter-preview__title">{item ? item.title : "Nothing selected"}</h2>
      <p className="presenter-preview__facts dim">{item ? `${item.kind} · ${seconds}` : ""}</p>
      <p className="presenter-preview__hint dim">
        Share the window titled “{STAGE_WINDOW_TITLE}” — not this one. That window contains only the asset, so nothing on this cockpit
        is ever seen by the client.
      </p>
      {item?.kind === "deck" && (
        <p className="presenter-preview__page mono">
          page {deckPage}
          {deckPageCount > 0 && ` of ${deckPageCount}`}
        </p>
      )}
    </section>
  );
}
