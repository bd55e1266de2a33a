// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { startingPlace } from "../../features/library/place.ts";
import { LibraryShell } from "../../features/library/LibraryShell.tsx";
import { fakeStore } from "../../features/testing/fakeStore.ts";
import { initialState, type AppState, type DownloadEntry } from "../../state/state.ts";
import { PresenterStoreContext } from "../../state/store/react.ts";
import { item, manifest } from "../../state/testing/fixtures.ts";

// Every drawing of a card asks for its corner note once, which makes the drawings countable.
const drawn = vi.hoisted(() => [] as string[]);
vi.mock("./cardFacts.ts", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./cardFacts.ts")>();
  return {
    ...actual,
    cornerNote: (shown: Parameters<typeof actual.cornerNote>[0]) => {
      drawn.push(shown.itemId);
      return actual.cornerNote(shown);
    },
  };
});

afterEach(cleanup);
// jsdom lays nothing out and cannot scroll; the library grid scrolls the window.
window.scrollTo = () => {};

const entry = (itemId: string, bytesDone: number): DownloadEntry => ({
  key: `${itemId}:${itemId}-v1`, itemId, title: itemId, phase: "downloading", bytesDone, totalBytes: 1000,
});

it("draws again only the card whose download moved, not the grid", () => {
  const state: AppState = {
    ...initialState(),
    status: "ready",
    manifest: manifest([item({ id: "a" }), item({ id: "b" })]),
    downloads: { "a:a-v1": entry("a", 0), "b:b-v1": entry("b", 0) },
  };
  const fake = fakeStore(state);
  render(
    <PresenterStoreContext.Provider value={fake.store}>
      <LibraryShell place={[startingPlace(), () => undefined]} />
    </PresenterStoreContext.Provider>,
  );
  expect(drawn.sort()).toEqual(["a", "b"]);

  drawn.length = 0;
  act(() => fake.set({ ...fake.state, downloads: { ...fake.state.downloads, "a:a-v1": entry("a", 400) } }));
  expect(drawn).toEqual(["a"]);
});
