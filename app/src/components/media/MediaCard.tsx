import { formatBytes, formatRelative } from "@orvane/shared";
import { memo } from "react";
import { ownEntry } from "../../state/state.ts";
import { useAppSelector, usePresenterStore } from "../../state/store/react.ts";
import { type LibraryRow } from "../../state/selectors/library.ts";
import { plannedSet } from "../../state/selectors/plan.ts";
import type { DownloadEntry } from "../../state/state.ts";
import { Icon } from "../Icon.tsx";
import { useCover } from "./useCover.ts";
import { cardFlag, cornerNote, isInFlight, notableJudgements, transferKeyOf, transferPercent } from "./cardFacts.ts";

/** A grid card wired to the window's store; it redraws when its own item changes, not another's. */
export const MediaCard = memo(function MediaCard({ row, onSelect }: { row: LibraryRow; onSelect: (itemId: string) => void }) {
  const store = usePresenterStore();
  const { item } = row;
  const cover = useCover(item);
  const queued = useAppSelector((state) => plannedSet(state.planned).has(item.itemId));
  const transfer = useAppSelector((state) => ownEntry(state.downloads, transferKeyOf(item)) ?? null);
  return (
    <MediaCardView
      row={row}
      cover={cover}
      queued={queued}
      transfer={transfer}
      onSelect={() => onSelect(item.itemId)}
      onToggleQueue={() => void store.togglePlanItem(item.itemId)}
    />
  );
});

export interface MediaCardViewProps {
  row: LibraryRow;
  cover: string | null;
  queued: boolean;
  transfer: DownloadEntry | null;
  onSelect: () => void;
  onToggleQueue: () => void;
}

/**
 * A grid card: the cover is the biggest thing on it, and state is shown only when it is news.
 * The queue toggle is a sibling of the card button because a button may not hold another.
 */
export function MediaCardView({ row, cover, queued, transfer, onSelect, onToggleQueue }: MediaCardViewProps) {
  const { item } = row;
  const note = cornerNote(item);
  const flag = cardFlag(row.playability, transfer);
  const judgements = notableJudgements(item);
  const facts = [`v${item.versionNo}`, formatBytes(item.payloadBytes)];
  if (item.updatedAt) facts.push(formatRelative(item.updatedAt));

  return (
    <div className={queued ? "media-card media-card--queued" : "media-card"}>
      <button
        type="button"
        className="media-card__queue"
        title={queued ? "Take out of your run of show" : "Add to your run of show"}
        aria-label={queued ? `Remove ${item.title} from your run of show` : `Add ${item.title} to your run of show`}
        aria-pressed={queued}
        onClick={onToggleQueue}
      >
        <Icon name={queued ? "check" : "plus"} size={16} />
      </button>
      <button
        type="button"
        className="media-card__main"
        title={item.summary || item.title}
        aria-label={item.title}
        onClick={onSelect}
      >
        <div className="media-card__cover">
          <Cover src={cover} kind={item.kind} />
          {note && <span className="media-card__note mono">{note}</span>}
          {flag && (
            <span className={`badge badge--${flag.tone} media-card__flag`} title={flag.tooltip ?? undefined}>
              {flag.text}
            </span>
          )}
          {isInFlight(transfer) && (
            <span className="media-card__bar" aria-hidden="true">
              <span style={{ width: `${transferPercent(transfer)}%` }} />
            </span>
          )}
        </div>
        <span className="media-card__title">{item.title}</span>
        <span className="media-card__facts faint">{facts.join(" · ")}</span>
        {judgements.length > 0 && (
          <span className="media-card__judgements">
            {judgements.map((judgement) => (
              <span key={judgement.label} className="media-card__judgement" title={judgement.help}>
                ★ {judgement.label} {judgement.score}
              </span>
            ))}
          </span>
        )}
      </button>
    </div>
  );
}

export function Cover({ src, kind }: { src: string | null; kind: string }) {
  if (src) return <img className="cover__image" src={src} alt="" loading="lazy" />;
  return (
    <span className="cover__placeholder">
      <span className="cover__kind">{kind.toUpperCase()}</span>
      <span className="faint">No cover yet</span>
    </span>
  );
}
