import type { ManifestItem } from "@orvane/shared";
import { Icon } from "../Icon.tsx";
import { useCover } from "./useCover.ts";

/** Uses the covers the store holds; a deck's is drawn once a row shows it, and a row costs no network work. */
export function Thumb({ item, className }: { item: ManifestItem | null; className?: string }) {
  const cover = useCover(item);
  return <ThumbView item={item} cover={cover} className={className} />;
}

export interface ThumbViewProps {
  item: ManifestItem | null;
  cover: string | null;
  className?: string;
}

/** A list row's small cover; hidden from assistive technology since the title beside it names the item. */
export function ThumbView({ item, cover, className }: ThumbViewProps) {
  const icon = item?.kind === "deck" ? "deck" : item?.kind === "image" ? "image" : "play";
  return (
    <span className={className ? `thumb ${className}` : "thumb"} aria-hidden="true">
      {cover ? <img src={cover} alt="" loading="lazy" /> : <Icon name={icon} size={14} />}
    </span>
  );
}
