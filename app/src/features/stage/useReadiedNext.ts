import type { StageNext } from "@orvane/shared";
import { useEffect, useRef } from "react";

/**
 * Decodes the next entry's picture while this one shows, so that Next puts a large photograph on
 * the Stage without the client watching it being decoded. The element is held until the next
 * entry changes, which keeps its decoded picture in the page's cache for the element that shows it.
 */
export function useReadiedNext(next: StageNext | undefined): void {
  const held = useRef<HTMLImageElement | null>(null);
  const url = next?.kind === "image" ? next.url : null;
  useEffect(() => {
    if (url === null) return;
    const picture = new Image();
    picture.src = url;
    held.current = picture;
    // A picture that cannot be decoded now is reported when it is shown.
    picture.decode().catch(() => undefined);
    return () => {
      held.current = null;
    };
  }, [url]);
}
