// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { initialState, type AppState } from "../../state/state.ts";
import { PresenterStoreContext } from "../../state/store/react.ts";
import { item, manifest } from "../../state/testing/fixtures.ts";
import { fakeStore } from "../testing/fakeStore.ts";
import { useLibraryPlace } from "./libraryPlace.ts";
import { LibraryShell } from "./LibraryShell.tsx";

afterEach(cleanup);
// jsdom lays nothing out and cannot scroll; the library grid scrolls the window.
window.scrollTo = () => {};

const ITEMS = [
  item({ id: "v1", title: "Harbour walkthrough", kind: "video" }),
  item({ id: "v2", title: "Atrium flythrough", kind: "video" }),
  item({ id: "d1", title: "Quayside deck", kind: "deck" }),
];

function ready(items = ITEMS): AppState {
  return {
    ...initialState(),
    status: "ready",
    user: { id: "u1", name: "Dana", email: "dana@example.com", role: "rep", mustChangePassword: false },
    manifest: manifest(items),
  };
}

function ShellWithPlace() {
  return <LibraryShell place={useLibraryPlace("u1")} />;
}

function renderShell(state = ready()) {
  const fake = fakeStore(state);
  render(
    <PresenterStoreContext.Provider value={fake.store}>
      <ShellWithPlace />
    </PresenterStoreContext.Provider>,
  );
  return fake;
}

const rail = () => screen.getByRole("navigation", { name: "Library" });
// The cards themselves, not their queue toggles (which announce a pressed state).
const titles = () =>
  (screen.queryByRole("list", { name: "Library" })
    ? within(screen.getByRole("list", { name: "Library" })).getAllByRole("button")
    : []
  )
    .filter((button) => !button.hasAttribute("aria-pressed"))
    .map((button) => button.getAttribute("aria-label"));

describe("LibraryShell", () => {
  it("counts each kind in the rail and lists the grid in library order", () => {
    renderShell();
    expect(within(rail()).getByRole("button", { name: "All work 3" }).getAttribute("aria-current")).toBe("page");
    expect(within(rail()).getByRole("button", { name: "Video 2" })).toBeTruthy();
    expect(within(rail()).getByRole("button", { name: "Images" })).toBeTruthy();
    expect(titles()).toEqual(["Atrium flythrough", "Harbour walkthrough", "Quayside deck"]);
  });

  it("explains a search with no hits and clears it", () => {
    renderShell();
    fireEvent.change(screen.getByRole("searchbox", { name: "Search the portfolio" }), { target: { value: "  zebra " } });
    expect(screen.getByRole("heading", { name: "Nothing matches these filters" })).toBeTruthy();
    expect(screen.getByText("Still applied: “zebra”. Nothing matches all of them at once.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Clear filters and search" }));
    expect(screen.getByRole("searchbox")).toHaveProperty("value", "");
    expect(titles()).toHaveLength(3);
  });

  it("names an empty view by its label and keeps the search across views", () => {
    const fake = renderShell({ ...ready(), selectedItemId: "v1" });
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "harbour" } });
    fireEvent.click(within(rail()).getByRole("button", { name: "Images" }));
    expect(fake.operations.selectItem).toHaveBeenCalledWith(null);
    expect(screen.getByRole("heading", { name: "Nothing matches these filters" })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Clear filters and search" }));
    expect(screen.getByRole("heading", { name: "Nothing in images yet" })).toBeTruthy();
    expect(screen.getByText("No images have been published. The rest of the library is untouched.")).toBeTruthy();

    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "harbour" } });
    fireEvent.click(within(rail()).getByRole("button", { name: "Video 2" }));
    expect(titles()).toEqual(["Harbour walkthrough"]);
  });

  it("says so when nothing is published", () => {
    renderShell(ready([]));
    expect(screen.getByRole("heading", { name: "Nothing published yet" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: /Add \d/ })).toBeNull();
  });

  it("adds everything shown to the run of show in grid order", () => {
    const fake = renderShell();
    fireEvent.click(within(rail()).getByRole("button", { name: "Video 2" }));
    fireEvent.click(screen.getByRole("button", { name: "Add 2" }));
    expect(fake.operations.addManyToPlan).toHaveBeenCalledWith(["v2", "v1"]);
  });

  it("counts the run of show in the rail and shows it in place of the grid", () => {
    renderShell({ ...ready(), planned: ["d1", "v1"] });
    fireEvent.click(within(rail()).getByRole("button", { name: "Run of show 2" }));
    expect(screen.getByRole("heading", { name: "Your run of show" })).toBeTruthy();
    expect(screen.getByRole("button", { name: /^Reorder Quayside deck, position 1 of 2\./ })).toBeTruthy();
    expect(screen.queryByRole("list", { name: "Library" })).toBeNull();
  });

  it("focuses the search with Ctrl+K and clears it with the clear button", () => {
    renderShell();
    const search = screen.getByRole("searchbox");
    expect(fireEvent.keyDown(window, { key: "k", ctrlKey: true })).toBe(false);
    expect(document.activeElement).toBe(search);
    fireEvent.change(search, { target: { value: "deck" } });
    (document.activeElement as HTMLElement).blur();
    fireEvent.click(screen.getByRole("button", { name: "Clear search" }));
    expect(search).toHaveProperty("value", "");
    expect(document.activeElement).toBe(search);
  });

  it("folds the rail, opens the account dialog and signs out", () => {
    const fake = renderShell();
    const menu = screen.getByRole("button", { name: "Hide the menu" });
    fireEvent.click(menu);
    expect(menu.getAttribute("aria-expanded")).toBe("false");
    expect(within(rail()).getByRole("button", { name: "Video" }).getAttribute("title")).toBe("Video");

    fireEvent.click(screen.getByRole("button", { name: "Dana" }));
    expect(screen.getByRole("dialog", { name: "Change your password" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    expect(fake.operations.signOut).toHaveBeenCalledOnce();
  });

  it("opens a card on the watch screen, keeps it open while filters change, and goes back to the grid", () => {
    renderShell();
    fireEvent.click(screen.getByRole("button", { name: "Harbour walkthrough" }));
    expect(screen.getByRole("heading", { name: "Harbour walkthrough", level: 1 })).toBeTruthy();
    expect(screen.queryByRole("group", { name: "Filter the portfolio" })).toBeNull();
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "zebra" } });
    expect(screen.getByRole("heading", { name: "Harbour walkthrough", level: 1 })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Back to the library" }));
    expect(screen.getByRole("heading", { name: "Nothing matches these filters" })).toBeTruthy();
  });

  it("narrows by a chip, closes the filter panel on a pick and on the rail, and keeps the filters", () => {
    renderShell(
      ready([
        item({ id: "v1", title: "Harbour walkthrough", sectors: ["sports"] }),
        item({ id: "v2", title: "Atrium flythrough", sectors: ["healthcare"], crowdPleaser: 5 }),
        item({ id: "d1", title: "Quayside deck", kind: "deck", sectors: ["sports"] }),
      ]),
    );
    const row = () => screen.getByRole("group", { name: "Filter the portfolio" });
    const more = screen.getByRole("button", { name: "More" });
    expect(within(row()).getAllByRole("button").map((chip) => chip.textContent)).toEqual([
      "All3",
      "Sports2",
      "Healthcare1",
      "Crowd pleaser 4+1",
    ]);
    fireEvent.click(more);
    expect(more.getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(within(row()).getByRole("button", { name: "Sports 2" }));
    expect(screen.queryByRole("region", { name: "More filters" })).toBeNull();
    expect(titles()).toEqual(["Harbour walkthrough", "Quayside deck"]);

    fireEvent.click(more);
    fireEvent.click(within(rail()).getByRole("button", { name: "Decks 1" }));
    expect(screen.queryByRole("region", { name: "More filters" })).toBeNull();
    expect(within(row()).getByRole("button", { name: "Sports 1", pressed: true })).toBeTruthy();
    fireEvent.click(within(rail()).getByRole("button", { name: "All work 3" }));
    expect(titles()).toEqual(["Harbour walkthrough", "Quayside deck"]);
  });

  it("picks a chip with the query as typed last, even when the keystroke changed no count", () => {
    renderShell(ready([item({ id: "v1", title: "Harbour walkthrough", sectors: ["sports"] }), item({ id: "d1", title: "Quayside deck", kind: "deck" })]));
    const search = screen.getByRole("searchbox");
    fireEvent.change(search, { target: { value: "walk" } });
    fireEvent.change(search, { target: { value: "walkthrough" } });
    fireEvent.click(within(screen.getByRole("group", { name: "Filter the portfolio" })).getByRole("button", { name: "Sports 1" }));
    expect(search).toHaveProperty("value", "walkthrough");
  });
});
