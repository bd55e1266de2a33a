import { ITEM_STATUS_LABELS, formatRelative } from "@orvane/shared";
import type { StudioItem } from "../../../state/store/studio.ts";

/** One cover in the studio's grid: a single button that opens the item in the editor. */
export function CatalogueCard({ item, cover, onOpen }: { item: StudioItem; cover: string | null; onOpen: () => void }) {
  return (
    <button type="button" className="media-card__main" aria-label={item.title} onClick={onOpen}>
      <span className="media-card__cover">
        {cover ? (
          <img className="cover__image" src={cover} alt="" loading="lazy" />
        ) : (
          <span className="cover__placeholder">
            <span className="cover__kind">{item.kind.toUpperCase()}</span>
            <span className="faint">{item.hasMedia ? "No cover yet" : "No file yet"}</span>
          </span>
        )}
        <span className="badge badge--plain media-card__flag">{ITEM_STATUS_LABELS[item.status]}</span>
      </span>
      <span className="media-card__title">{item.title}</span>
      <span className="media-card__facts faint">
        v{item.versionNo} · {formatRelative(item.updatedAt)}
      </span>
      <span className="media-card__facts faint">{item.hasMedia ? item.kind : "No file yet"}</span>
    </button>
  );
}
