// @vitest-environment jsdom
import { beforeEach, expect, it, vi } from "vitest";
import { startingPlace } from "../library/place.ts";

const place = { ...startingPlace(), selection: "image", railOpen: false };

beforeEach(() => {
  vi.resetModules();
  window.history.replaceState(null, "", "/index.html");
});

async function openedAt(hash: string) {
  window.history.replaceState(null, "", `/index.html${hash}`);
  return import("./resume.ts");
}

it("hands the place kept for one account to that account only, once, and clears the address", async () => {
  const { keepPlaceForRestart, placeToResume } = await import("./resume.ts");
  keepPlaceForRestart("u1", place);
  const { takeResumedPlace } = await openedAt(`#resume=${encodeURIComponent(placeToResume())}`);

  expect(takeResumedPlace("u2")).toBeNull();
  expect(window.location.hash).toBe("");
  expect(takeResumedPlace("u1")).toEqual(place);
  expect(takeResumedPlace("u1")).toBeNull();
});

it.each([
  ["no fragment", ""],
  ["text that is not JSON", "#resume=%7Bplace"],
  ["a place without its filters", `#resume=${encodeURIComponent(JSON.stringify({ userId: "u1", place: { selection: "all", railOpen: true } }))}`],
])("starts afresh from %s", async (_label, hash) => {
  const { takeResumedPlace } = await openedAt(hash);
  expect(takeResumedPlace("u1")).toBeNull();
});
