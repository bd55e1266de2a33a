import type { StageRegion } from "@orvane/shared";

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

/** How long the pointer stays on the Stage after the rep's pointer stopped moving. */
export const POINTER_STILL_MS = 2000;

/** A drag shorter than this, in fractions of the asset, is a click: it draws the asset whole again. */
const SMALLEST_ZOOM = 0.04;

const clamp01 = (value: number): number => Math.min(1, Math.max(0, value));

/** Where media of `natural` size sits when scaled to fit whole inside `box`, centred. */
export function containedRect(box: Rect, natural: { width: number; height: number }): Rect {
  if (natural.width <= 0 || natural.height <= 0 || box.width <= 0 || box.height <= 0) return box;
  const scale = Math.min(box.width / natural.width, box.height / natural.height);
  const width = natural.width * scale;
  const height = natural.height * scale;
  return { left: box.left + (box.width - width) / 2, top: box.top + (box.height - height) / 2, width, height };
}

/** A point on the screen as fractions of the asset as drawn; null outside it. */
export function fractionIn(drawn: Rect, x: number, y: number): Point | null {
  if (drawn.width <= 0 || drawn.height <= 0) return null;
  const fx = (x - drawn.left) / drawn.width;
  const fy = (y - drawn.top) / drawn.height;
  return fx < 0 || fx > 1 || fy < 0 || fy > 1 ? null : { x: fx, y: fy };
}

/** The region a drag from `from` to `to` spans, or null for a drag too small to be one. */
export function dragRegion(from: Point, to: Point): StageRegion | null {
  const left = clamp01(Math.min(from.x, to.x));
  const top = clamp01(Math.min(from.y, to.y));
  const width = clamp01(Math.max(from.x, to.x)) - left;
  const height = clamp01(Math.max(from.y, to.y)) - top;
  return width < SMALLEST_ZOOM || height < SMALLEST_ZOOM ? null : { left, top, width, height };
}

/** A scale about the top-left corner of the area, then a shift. */
export interface Zoom {
  scale: number;
  x: number;
  y: number;
}

export const NO_ZOOM: Zoom = { scale: 1, x: 0, y: 0 };

/**
 * What makes `region` of the asset drawn at `drawn` fill as much of `area` as it can, centred,
 * keeping its shape. `drawn` is relative to the area, as the area shows it unzoomed.
 */
export function zoomOnto(area: { width: number; height: number }, drawn: Rect, region: StageRegion): Zoom {
  const width = region.width * drawn.width;
  const height = region.height * drawn.height;
  if (width <= 0 || height <= 0) return NO_ZOOM;
  const scale = Math.min(area.width / width, area.height / height);
  const centreX = drawn.left + (region.left + region.width / 2) * drawn.width;
  const centreY = drawn.top + (region.top + region.height / 2) * drawn.height;
  return { scale, x: area.width / 2 - scale * centreX, y: area.height / 2 - scale * centreY };
}

/** Where a fraction of the asset lands in the area, zoomed as it is. */
export function placeIn(drawn: Rect, zoom: Zoom, at: Point): Point {
  return { x: zoom.x + zoom.scale * (drawn.left + at.x * drawn.width), y: zoom.y + zoom.scale * (drawn.top + at.y * drawn.height) };
}
