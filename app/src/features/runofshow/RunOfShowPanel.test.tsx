// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { moveTo } from "../../state/lists.ts";
import { initialState, type AppState } from "../../state/state.ts";
import { PresenterStoreContext } from "../../state/store/react.ts";
import { item, manifest } from "../../state/testing/fixtures.ts";
import { fakeStore } from "../testing/fakeStore.ts";
import { RunOfShowPanel } from "./RunOfShowPanel.tsx";

const ROW_HEIGHT = 40;
/** Row k spans ROW_HEIGHT·k … ROW_HEIGHT·(k+1), so its middle is ROW_HEIGHT·k + 20. */
const middleOf = (row: number) => row * ROW_HEIGHT + ROW_HEIGHT / 2;

beforeAll(() => {
  // jsdom has no pointer events; a mouse event with a pointer id is all the panel reads.
  if (!("PointerEvent" in window)) {
    class TestPointerEvent extends MouseEvent {
      readonly pointerId: number;
      constructor(type: string, init: PointerEventInit = {}) {
        super(type, init);
        this.pointerId = init.pointerId ?? 1;
      }
    }
    Object.defineProperty(window, "PointerEvent", { value: TestPointerEvent, configurable: true });
  }
});

beforeEach(() => {
  // jsdom lays nothing out: give each row a box stacked by its place in the list.
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    const rows = this.parentElement ? [...this.parentElement.querySelectorAll(":scope > [data-row]")] : [];
    const top = rows.indexOf(this) * ROW_HEIGHT;
    return new DOMRect(0, Math.max(top, 0), 600, this.hasAttribute("data-row") ? ROW_HEIGHT : 0);
  });
});

// jsdom lays nothing out and cannot scroll; the run of show scrolls the window.
window.scrollTo = () => {};

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const CATALOGUE = [
  item({ id: "a", title: "Atrium flythrough", runtimeMs: 61_400 }),
  item({ id: "b", title: "Bridge deck", kind: "deck", runtimeMs: 90_000 }),
  item({ id: "c", title: "Canal still", kind: "image", runtimeMs: 60_000 }),
  item({ id: "d", title: "Dockside film", runtimeMs: 30_000 }),
];

function stateWith(planned: string[], ready: string[] = ["a", "b", "c", "d"]): AppState {
  const base = initialState();
  return {
    ...base,
    status: "ready",
    manifest: manifest(CATALOGUE),
    planned,
    local: {
      ...base.local,
      versions: Object.fromEntries(ready.map((id) => [id, { versionId: `${id}-v1`, state: "ready" as const }])),
    },
  };
}

/** The fake applies moves the way the store does, so the drawn order follows what was written. */
function renderPanel(state: AppState) {
  const fake = fakeStore(state);
  const plan = {
    moveInPlanTo: vi.fn(async (itemId: string, index: number) => {
      const planned = fake.state.planned;
      fake.set({ ...fake.state, planned: moveTo(planned, planned.indexOf(itemId), index) });
    }),
    removeFromPlan: vi.fn(async (_itemId: string) => {}),
    clearPlan: vi.fn(async () => {}),
    present: vi.fn(async (_itemIds: readonly string[], _start: number) => {}),
  };
  Object.assign(fake.store, plan);
  render(
    <PresenterStoreContext.Provider value={fake.store}>
      <RunOfShowPanel />
    </PresenterStoreContext.Provider>,
  );
  return { ...plan, get planned() { return fake.state.planned; } };
}

const list = () => screen.getByRole("list", { name: "Run of show" });
const rowTitles = () =>
  within(list())
    .getAllByRole("listitem")
    .map((row) => row.querySelector(".ros-row__title")?.textContent);
const grip = (title: string) => screen.getByRole("button", { name: new RegExp(`^Reorder ${title},`) });
const mainButton = (title: string) => screen.getByTitle(`Look at ${title}`);
const previewOpen = () => screen.queryByRole("dialog") !== null;

/** A press at the middle of `row`, moved to `toY`, released, and the click the browser sends after it. */
function gesture(target: HTMLElement, row: number, toY: number, { escape = false } = {}) {
  const x = 100;
  fireEvent.pointerDown(target, { button: 0, pointerId: 1, clientX: x, clientY: middleOf(row) });
  fireEvent.pointerMove(window, { pointerId: 1, clientX: x, clientY: toY });
  if (escape) fireEvent.keyDown(window, { key: "Escape" });
  fireEvent.pointerUp(window, { pointerId: 1, clientX: x, clientY: toY });
  fireEvent.click(target);
}

describe("RunOfShowPanel", () => {
  it("heads the list with the estimate and numbers every row", () => {
    renderPanel(stateWith(["a", "b", "c"], ["a", "b"]));
    const estimate = screen.getByText("≈ 3:31 · 3 items");
    expect(estimate.getAttribute("title")).toMatch(/^Roughly how long this runs\./);
    expect(grip("Bridge deck").getAttribute("aria-label")).toBe(
      "Reorder Bridge deck, position 2 of 3. Drag it, or press the up and down arrow keys.",
    );
    expect(within(list()).getAllByText(/^0\d$/).map((cell) => cell.textContent)).toEqual(["01", "02", "03"]);
    expect(mainButton("Bridge deck").textContent).toContain("Deck · 1:30");
    expect(mainButton("Canal still").textContent).toContain("Image · 1:00 · still arriving on this laptop");
    const play = screen.getByRole("button", { name: "Present from Canal still" });
    expect([play.hasAttribute("disabled"), play.getAttribute("title")]).toEqual([true, "Still arriving on this laptop"]);
    expect(screen.getByRole("button", { name: "Present from Atrium flythrough" }).getAttribute("title")).toBe(
      "Start presenting from here",
    );
    expect(screen.queryByText("Nothing in this queue is on this laptop yet.")).toBeNull();
  });

  it("shows only the empty state for an empty list", () => {
    renderPanel(stateWith([]));
    expect(screen.getByText(/^Nothing queued yet\. Add things as you browse/).querySelector("[role=img][aria-label=plus] svg")).not.toBeNull();
    expect(screen.queryByText(/^≈/)).toBeNull();
    expect(screen.queryByRole("list")).toBeNull();
    expect(screen.queryByRole("button", { name: "Present this run of show" })).toBeNull();
  });

  it("disables every way to present when nothing is on this laptop", () => {
    renderPanel(stateWith(["a", "b"], []));
    const buttons = [
      screen.getByRole("button", { name: "Present this run of show" }),
      ...screen.getAllByRole("button", { name: /^Present from / }),
    ];
    expect(buttons.map((button) => button.hasAttribute("disabled"))).toEqual([true, true, true]);
    expect(screen.getByText("Nothing in this queue is on this laptop yet.")).toBeTruthy();
  });

  it("presents, removes and clears through the store", () => {
    const store = renderPanel(stateWith(["a", "b", "c"]));
    fireEvent.click(screen.getByRole("button", { name: "Present this run of show" }));
    fireEvent.click(screen.getByRole("button", { name: "Present from Bridge deck" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove Canal still" }));
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    expect(store.present.mock.calls).toEqual([
      [["a", "b", "c"], 0],
      [["a", "b", "c"], 1],
    ]);
    expect(store.removeFromPlan).toHaveBeenCalledWith("c");
    expect(store.clearPlan).toHaveBeenCalledOnce();
    expect(previewOpen()).toBe(false);
  });

  it("opens the preview from a row and closes it again", () => {
    renderPanel(stateWith(["a", "b"]));
    fireEvent.click(mainButton("Bridge deck"));
    expect(screen.getByRole("dialog", { name: "Bridge deck" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(previewOpen()).toBe(false);
    fireEvent.click(within(list()).getByText("01"));
    expect(screen.getByRole("dialog", { name: "Atrium flythrough" })).toBeTruthy();
  });

  const FOUR = ["a", "b", "c", "d"];
  const ORDER = ["Atrium flythrough", "Bridge deck", "Canal still", "Dockside film"];

  it.each<[string, "grip" | "main", number, string[], boolean]>([
    ["to the gap after the last row moves it to the end", "main", middleOf(3) + 30, ["b", "c", "d", "a"], false],
    ["to the gap just below itself leaves the order", "grip", middleOf(1) - 10, FOUR, false],
    ["by 3 px on its title is a click: the preview opens", "main", middleOf(0) + 3, FOUR, true],
    ["by 3 px on its grip is a click that starts a reorder: no preview", "grip", middleOf(0) + 3, FOUR, false],
    ["5 px is a drag: no preview", "grip", middleOf(0) + 5, FOUR, false],
    ["across one row swaps the two", "grip", middleOf(1) + 5, ["b", "a", "c", "d"], false],
  ])("dragging the first row %s", (_case, surface, toY, order, preview) => {
    const store = renderPanel(stateWith(FOUR));
    gesture(surface === "grip" ? grip(ORDER[0]!) : mainButton(ORDER[0]!), 0, toY);
    expect(store.planned).toEqual(order);
    expect(previewOpen()).toBe(preview);
  });

  it("a click on a grip leaves it focused, so the arrow keys move that row", () => {
    const store = renderPanel(stateWith(FOUR));
    gesture(grip(ORDER[1]!), 1, middleOf(1));
    expect(previewOpen()).toBe(false);
    expect(document.activeElement).toBe(grip(ORDER[1]!));
    fireEvent.keyDown(grip(ORDER[1]!), { key: "ArrowDown" });
    expect(store.planned).toEqual(["a", "c", "b", "d"]);
  });

  it("marks the carried row and the drop slot while dragging, and cancels on Escape", () => {
    const store = renderPanel(stateWith(FOUR));
    const rows = () => within(list()).getAllByRole("listitem");
    fireEvent.pointerDown(grip(ORDER[1]!), { button: 0, pointerId: 1, clientX: 10, clientY: middleOf(1) });
    expect(document.activeElement).toBe(grip(ORDER[1]!));
    fireEvent.pointerMove(window, { pointerId: 1, clientX: 10, clientY: middleOf(3) + 30 });
    expect(rows()[1]!.className).toContain("ros-row--carried");
    expect(rows()[3]!.className).toContain("ros-row--slot-below");
    expect(list().className).toContain("ros__list--dragging");

    // Another finger wandering over the list moves nothing.
    fireEvent.pointerMove(window, { pointerId: 2, clientX: 10, clientY: middleOf(0) - 10 });
    expect(rows()[3]!.className).toContain("ros-row--slot-below");

    fireEvent.keyDown(window, { key: "Escape" });
    expect(rows().some((row) => /carried|slot/.test(row.className))).toBe(false);
    fireEvent.pointerUp(window, { pointerId: 1 });
    fireEvent.click(grip(ORDER[1]!));
    expect(store.moveInPlanTo).not.toHaveBeenCalled();
    expect(previewOpen()).toBe(false);

    // Cancelled before it travelled, it still opens nothing.
    fireEvent.pointerDown(grip(ORDER[1]!), { button: 0, pointerId: 1, clientX: 10, clientY: middleOf(1) });
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.pointerUp(window, { pointerId: 1 });
    fireEvent.click(grip(ORDER[1]!));
    expect(previewOpen()).toBe(false);

    // The next press starts afresh: a plain click previews again.
    gesture(mainButton(ORDER[1]!), 1, middleOf(1));
    expect(previewOpen()).toBe(true);
  });

  it.each([
    ["Present from Atrium flythrough", "present"],
    ["Remove Atrium flythrough", "removeFromPlan"],
  ] as const)("a press on %s never starts a drag", (name, operation) => {
    const store = renderPanel(stateWith(FOUR));
    const button = screen.getByRole("button", { name });
    gesture(button, 0, middleOf(3) + 30);
    expect(store.moveInPlanTo).not.toHaveBeenCalled();
    expect(store[operation]).toHaveBeenCalledOnce();
    expect(previewOpen()).toBe(false);
  });

  it("ignores a press with another button than the primary", () => {
    const store = renderPanel(stateWith(FOUR));
    fireEvent.pointerDown(grip(ORDER[0]!), { button: 2, pointerId: 1, clientX: 10, clientY: middleOf(0) });
    fireEvent.pointerMove(window, { pointerId: 1, clientX: 10, clientY: middleOf(3) + 30 });
    fireEvent.pointerUp(window, { pointerId: 1 });
    expect(store.moveInPlanTo).not.toHaveBeenCalled();
  });

  it.each<[string, string, string, string[] | null]>([
    ["Home on the third row makes it the first", "Canal still", "Home", ["c", "a", "b", "d"]],
    ["End on the first row makes it the last", "Atrium flythrough", "End", ["b", "c", "d", "a"]],
    ["Down on the second row", "Bridge deck", "ArrowDown", ["a", "c", "b", "d"]],
    ["Up on the first row writes nothing", "Atrium flythrough", "ArrowUp", null],
    ["Down on the last row writes nothing", "Dockside film", "ArrowDown", null],
  ])("%s", async (_case, title, key, order) => {
    const store = renderPanel(stateWith(FOUR));
    const handle = grip(title);
    handle.focus();
    // Each key's own scrolling is suppressed, whether or not the row moves.
    expect(fireEvent.keyDown(handle, { key })).toBe(false);
    if (order === null) {
      expect(store.moveInPlanTo).not.toHaveBeenCalled();
      return;
    }
    expect(store.planned).toEqual(order);
    await act(async () => {
      (document.activeElement as HTMLElement | null)?.blur();
    });
    await waitFor(() => expect(document.activeElement).toBe(grip(title)));
  });

  describe("with an id that left the catalogue", () => {
    const STORED = ["a", "gone", "b", "c"];

    it("counts and presents the listed entries only", () => {
      const store = renderPanel(stateWith(STORED));
      expect(screen.getByText("≈ 3:31 · 3 items")).toBeTruthy();
      expect(grip("Canal still").getAttribute("aria-label")).toContain("position 3 of 3");
      fireEvent.click(screen.getByRole("button", { name: "Present from Canal still" }));
      fireEvent.click(screen.getByRole("button", { name: "Present this run of show" }));
      expect(store.present.mock.calls).toEqual([
        [["a", "b", "c"], 2],
        [["a", "b", "c"], 0],
      ]);
    });

    it.each<[string, number, number, string[]]>([
      ["the first listed row after the last leaves it listed last", 0, middleOf(2) + 30, ["gone", "b", "c", "a"]],
      ["the last listed row onto the second lands second", 2, middleOf(1) - 10, ["a", "gone", "c", "b"]],
    ])("dragging %s", (_case, from, toY, stored) => {
      const store = renderPanel(stateWith(STORED));
      gesture(grip(rowTitles()[from]!), from, toY);
      expect(store.planned).toEqual(stored);
    });
  });
});
