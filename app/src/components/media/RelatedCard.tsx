import { formatBytes } from "@orvane/shared";
import type { LibraryRow } from "../../state/selectors/library.ts";
import { useCover } from "./useCover.ts";

export function RelatedCard({ row, onSelect }: { row: LibraryRow; onSelect: () => void }) {
  const cover = useCover(row.item);
  return <RelatedCardView row={row} cover={cover} onSelect={onSelect} />;
}

export interface RelatedCardViewProps {
  row: LibraryRow;
  cover: string | null;
  onSelect: () => void;
}

export function RelatedCardView({ row, cover, onSelect }: RelatedCardViewProps) {
  const { item } = row;
  return (
    <button type="button" className="related-card" title={item.summary || item.title} onClick={onSelect}>
      <span className="related-card__cover">
        {cover ? <img src={cover} alt="" loading="lazy" /> : <span className="cover__kind">{item.kind.toUpperCase()}</span>}
      </span>
      <span className="related-card__lines">
        <span className="related-card__title">{item.title}</span>
        <span className="faint">{row.playability === "stale" ? "Outdated" : formatBytes(item.payloadBytes)}</span>
      </span>
    </button>
  );
}
