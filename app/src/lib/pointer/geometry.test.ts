import { describe, expect, it } from "vitest";
import { containedRect, dragRegion, fractionIn, placeIn, zoomOnto, NO_ZOOM } from "./geometry.ts";

describe("pointer geometry", () => {
  it.each([
    ["a wide picture in a tall box is letterboxed top and bottom", { width: 100, height: 150 }, { width: 200, height: 100 }, { left: 0, top: 50, width: 100, height: 50 }],
    ["a tall picture in a square box is pillarboxed", { width: 100, height: 100 }, { width: 50, height: 100 }, { left: 25, top: 0, width: 50, height: 100 }],
    ["media not yet measured fills the box", { width: 100, height: 150 }, { width: 0, height: 0 }, { left: 0, top: 0, width: 100, height: 150 }],
  ])("%s", (_case, size, natural, expected) => {
    expect(containedRect({ left: 0, top: 0, ...size }, natural)).toEqual(expected);
  });

  it("reads a point as fractions of the asset, and nothing outside it", () => {
    const drawn = { left: 10, top: 20, width: 200, height: 100 };
    expect(fractionIn(drawn, 60, 45)).toEqual({ x: 0.25, y: 0.25 });
    expect(fractionIn(drawn, 5, 45)).toBeNull();
  });

  it("takes a drag in either direction as a region, and a twitch as a click", () => {
    expect(dragRegion({ x: 0.75, y: 0.5 }, { x: 0.25, y: 0.25 })).toEqual({ left: 0.25, top: 0.25, width: 0.5, height: 0.25 });
    expect(dragRegion({ x: 0.5, y: 0.5 }, { x: 0.51, y: 0.6 })).toBeNull();
  });

  it("zooms a region to fill the area and keeps the pointer on the same spot of the asset", () => {
    const area = { width: 1600, height: 900 };
    const drawn = { left: 0, top: 0, width: 1600, height: 900 };
    const zoom = zoomOnto(area, drawn, { left: 0.5, top: 0.5, width: 0.5, height: 0.5 });
    expect(zoom).toEqual({ scale: 2, x: -1600, y: -900 });
    // The region's corners reach the area's corners.
    expect(placeIn(drawn, zoom, { x: 0.5, y: 0.5 })).toEqual({ x: 0, y: 0 });
    expect(placeIn(drawn, zoom, { x: 1, y: 1 })).toEqual({ x: 1600, y: 900 });
    expect(placeIn(drawn, NO_ZOOM, { x: 0.25, y: 0.5 })).toEqual({ x: 400, y: 450 });
  });
});
