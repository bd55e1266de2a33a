import { containedRect, type Rect } from "../../lib/pointer/geometry.ts";

/**
 * Where the asset inside `area` is drawn, relative to the area: the deck page, or the picture or
 * video as scaled to fit whole. Both the Stage and the cockpit's copy of it read the pointer in
 * fractions of this, so the two agree whatever the shapes of their windows.
 */
export function drawnRect(area: HTMLElement): Rect | null {
  const box = area.getBoundingClientRect();
  const relative = (rect: Rect): Rect => ({ left: rect.left - box.left, top: rect.top - box.top, width: rect.width, height: rect.height });
  const page = area.querySelector<HTMLElement>(".deck-viewer__page");
  if (page) return relative(page.getBoundingClientRect());
  const media = area.querySelector<HTMLImageElement | HTMLVideoElement>("img, video");
  if (!media) return null;
  const natural =
    media instanceof HTMLImageElement ? { width: media.naturalWidth, height: media.naturalHeight } : { width: media.videoWidth, height: media.videoHeight };
  return relative(containedRect(media.getBoundingClientRect(), natural));
}
