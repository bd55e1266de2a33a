// @vitest-environment jsdom
import { emptyAddedFacets, type UserRole } from "@orvane/shared";
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { emptyFilters, type LibraryFilters, type LibraryView } from "../../state/selectors/library.ts";
import { initialState, type AppState } from "../../state/state.ts";
import { PresenterStoreContext } from "../../state/store/react.ts";
import { item, manifest } from "../../state/testing/fixtures.ts";
import { fakeStore } from "../testing/fakeStore.ts";
import { FilterPanel } from "./FilterPanel.tsx";

afterEach(cleanup);

const ITEMS = [
  item({ id: "v1", kind: "video", sectors: ["sports"], regions: ["uae"] }),
  item({ id: "v2", kind: "video", sectors: ["healthcare"], regions: ["uae", "europe"] }),
  item({ id: "d1", kind: "deck", sectors: ["sports"] }),
];

function state(role: UserRole, items = ITEMS, addedRegions: string[] = []): AppState {
  return {
    ...initialState(),
    status: "ready",
    user: { id: "u1", name: "Dana", email: "dana@example.com", role, mustChangePassword: false },
    manifest: manifest(items),
    addedFacets: { ...emptyAddedFacets(), regions: addedRegions },
  };
}

function renderPanel(appState: AppState, filters: Partial<LibraryFilters> = {}, view: LibraryView = "all") {
  const fake = fakeStore(appState);
  const changes: Partial<LibraryFilters>[] = [];
  render(
    <PresenterStoreContext.Provider value={fake.store}>
      <FilterPanel filters={{ ...emptyFilters(), ...filters }} view={view} onChange={(change) => changes.push(change)} onClose={() => {}} />
    </PresenterStoreContext.Provider>,
  );
  return { ...fake, changes };
}

const section = (name: string) => screen.getByRole("group", { name });

describe("FilterPanel", () => {
  it("counts each facet over the grid its own click would give, keeping the other filters", () => {
    const { changes } = renderPanel(state("rep"), { region: "europe", sector: "sports" }, "video");
    // Regions: sports videos with the region lifted (only v1). Sectors: videos in europe (only v2).
    expect(within(section("Region")).getByRole("button", { name: "UAE 1" })).toHaveProperty("disabled", false);
    expect(within(section("Region")).getByRole("button", { name: "Europe 0", pressed: true })).toHaveProperty("disabled", false);
    expect(within(section("Sector")).getByRole("button", { name: "Healthcare 1" })).toBeTruthy();
    expect(within(section("Sector")).getByRole("button", { name: "Sports 0", pressed: true })).toBeTruthy();

    fireEvent.click(within(section("Region")).getByRole("button", { name: "Europe 0" }));
    fireEvent.click(within(section("Sector")).getByRole("button", { name: "Healthcare 1" }));
    fireEvent.change(screen.getByLabelText("Crowd pleaser at least"), { target: { value: "4" } });
    fireEvent.change(screen.getByLabelText("Who is in the room"), { target: { value: "c-suite" } });
    fireEvent.click(screen.getByRole("button", { name: "Reset these" }));
    expect(changes).toEqual([
      { region: null },
      { sector: "healthcare" },
      { minCrowdPleaser: 4 },
      { audience: "c-suite" },
      { sector: null, serviceLine: null, region: null, audience: null, minCrowdPleaser: null, minDealCloser: null },
    ]);
  });

  it.each<[string, LibraryView, typeof ITEMS, string]>([
    ["the catalogue carries a region this view lacks", "deck", ITEMS, "Nothing in this view carries a region. Clear a filter to see the ones that do."],
    [
      "nothing in the catalogue has a region",
      "all",
      [item({ id: "v1", sectors: ["sports"] })],
      "Nothing in the catalogue is tagged with a region yet. Add one here, then tag items with it in Studio · Catalogue.",
    ],
  ])("when %s, the region section says why it offers nothing", (_case, view, items, hint) => {
    renderPanel(state("rep", items), {}, view);
    expect(within(section("Region")).getByText(hint)).toBeTruthy();
    expect(within(section("Sector")).queryByText(/^Nothing/)).toBeNull();
  });

  it.each<[UserRole, boolean]>([
    ["rep", false],
    ["operator", false],
    ["admin", true],
    ["super_admin", true],
  ])("a dead region the workspace added: offered for removal to %s: %s", (role, removable) => {
    const { operations } = renderPanel(state(role, ITEMS, ["middle-east"]));
    const dead = within(section("Region")).getByRole("button", { name: "Middle East 0" });
    expect(dead).toHaveProperty("disabled", true);
    expect(dead.getAttribute("title")).toBe("Nothing in the catalogue is tagged with this yet");
    const remove = within(section("Region")).queryByRole("button", { name: "Remove Middle East" });
    expect(remove !== null).toBe(removable);
    expect(within(section("Region")).queryByRole("button", { name: "Add" }) !== null).toBe(removable);
    // Shipped values are never removable.
    expect(within(section("Region")).queryByRole("button", { name: "Remove UAE" })).toBeNull();
    if (remove) {
      expect(remove.getAttribute("title")).toBe("Remove “Middle East” from the filter values");
      fireEvent.click(remove);
      expect(operations.removeFacetValue).toHaveBeenCalledWith("regions", "middle-east");
    }
  });

  it("marks a live value the workspace added", () => {
    renderPanel(state("rep", [item({ id: "v1", regions: ["levant"] })], ["levant"]));
    expect(within(section("Region")).getByRole("button", { name: "Levant 1" }).getAttribute("title")).toBe("Added by this workspace");
  });

  it("the facet adder ignores a value of spaces only and sends a trimmed one", async () => {
    const { operations } = renderPanel(state("admin"));
    fireEvent.click(within(section("Region")).getByRole("button", { name: "Add" }));
    const input = within(section("Region")).getByRole("textbox", { name: "New region" });
    expect(document.activeElement).toBe(input);
    fireEvent.change(input, { target: { value: "   " } });
    expect(within(section("Region")).getByRole("button", { name: "Add" })).toHaveProperty("disabled", true);
    fireEvent.submit(input);
    expect(operations.addFacetValue).not.toHaveBeenCalled();

    fireEvent.change(input, { target: { value: "  Middle East " } });
    fireEvent.submit(input);
    expect(operations.addFacetValue).toHaveBeenCalledWith("regions", "Middle East");
    expect(await within(section("Region")).findByRole("button", { name: "Add" })).toHaveProperty("disabled", false);
    expect(within(section("Region")).queryByRole("textbox")).toBeNull();

    fireEvent.click(within(section("Region")).getByRole("button", { name: "Add" }));
    fireEvent.change(within(section("Region")).getByRole("textbox"), { target: { value: "Levant" } });
    fireEvent.keyDown(within(section("Region")).getByRole("textbox"), { key: "Escape" });
    fireEvent.click(within(section("Region")).getByRole("button", { name: "Add" }));
    expect(within(section("Region")).getByRole("textbox")).toHaveProperty("value", "");
  });
});
