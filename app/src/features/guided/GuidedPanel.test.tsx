// @vitest-environment jsdom
import { emptyBuyerContext, type BuyerContext, type RunOfShowSuggestion } from "@orvane/shared";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { initialState, type AppState } from "../../state/state.ts";
import { PresenterStoreContext } from "../../state/store/react.ts";
import { item, manifest } from "../../state/testing/fixtures.ts";
import { useLibraryPlace } from "../library/libraryPlace.ts";
import { LibraryShell } from "../library/LibraryShell.tsx";
import { fakeStore } from "../testing/fakeStore.ts";
import { GuidedPanel } from "./GuidedPanel.tsx";

// jsdom lays nothing out and cannot scroll; the library grid scrolls the window.
window.scrollTo = () => {};
afterEach(cleanup);

const CATALOGUE = [
  item({ id: "tower", title: "Tower flythrough", sectors: ["real-estate"] }),
  item({ id: "deck", title: "Capabilities deck", kind: "deck" }),
  item({ id: "still", title: "Harbour still", kind: "image" }),
];

const SUGGESTION: RunOfShowSuggestion = {
  slots: [
    { itemId: "tower", arc: "hook", reason: "Opens the meeting because it is one of the most striking pieces we have." },
    { itemId: "deck", arc: "proof", reason: "Comes early as proof because it answers concerns about budget." },
    { itemId: "still", arc: "close", reason: "Closes the meeting because it works well for the C-suite." },
  ],
  notes: ["The catalogue fills only about 4 of the 30 minutes with material that fits; leave room for conversation or plan more to say."],
  totalSeconds: 245,
  targetSeconds: 1800,
};

type Copy = "ready" | "stale" | "downloading";

function stateWith({
  copies = { tower: "ready", deck: "ready", still: "ready" },
  suggestion = SUGGESTION,
  planned = [],
  items = CATALOGUE,
}: { copies?: Record<string, Copy>; suggestion?: RunOfShowSuggestion | null; planned?: string[]; items?: typeof CATALOGUE | null } = {}): AppState {
  const base = initialState();
  return {
    ...base,
    status: "ready",
    user: { id: "u1", name: "Dana", email: "dana@example.com", role: "rep", mustChangePassword: false },
    manifest: items ? manifest(items) : null,
    suggestion,
    planned,
    addedFacets: { ...base.addedFacets, sectors: ["museums-galleries"] },
    local: {
      ...base.local,
      versions: Object.fromEntries(Object.entries(copies).map(([id, state]) => [id, { versionId: `${id}-v1`, state }])),
    },
  };
}

/** The fake applies what the panel asks of the store, so the screen follows the state it writes. */
function withGuidedOperations(fake: ReturnType<typeof fakeStore>) {
  const operations = {
    suggest: vi.fn(async (_context: BuyerContext) => {}),
    clearSuggestion: vi.fn(() => fake.set({ ...fake.state, suggestion: null })),
    present: vi.fn(async (_itemIds: readonly string[], _start: number) => {}),
    setPlan: vi.fn(async (itemIds: readonly string[]) => fake.set({ ...fake.state, planned: [...itemIds] })),
  };
  Object.assign(fake.store, operations);
  return operations;
}

function renderPanel(state: AppState, context: BuyerContext = emptyBuyerContext(30)) {
  const fake = fakeStore(state);
  const operations = withGuidedOperations(fake);
  const contexts: BuyerContext[] = [];
  function Holder() {
    const [held, setHeld] = useState(context);
    return (
      <GuidedPanel
        context={held}
        onContextChange={(next) => {
          contexts.push(next);
          setHeld(next);
        }}
      />
    );
  }
  render(
    <PresenterStoreContext.Provider value={fake.store}>
      <Holder />
    </PresenterStoreContext.Provider>,
  );
  return { fake, operations, contexts, lastContext: () => contexts[contexts.length - 1] };
}

const button = (name: string | RegExp) => screen.getByRole("button", { name });
const slotList = () => screen.getByRole("list", { name: "Suggested run of show" });

describe("asking for a suggestion", () => {
  it("cannot ask before a catalogue is loaded", () => {
    renderPanel(stateWith({ items: null, suggestion: null }));
    expect((button("Suggest") as HTMLButtonElement).disabled).toBe(true);
  });

  it("reads Scoring… while the request runs, and Suggest again once it has ended", async () => {
    const { operations } = renderPanel(stateWith());
    let finish!: () => void;
    operations.suggest.mockImplementationOnce(() => new Promise<void>((resolve) => (finish = resolve)));
    fireEvent.click(button("Suggest"));
    expect((button("Scoring…") as HTMLButtonElement).disabled).toBe(true);
    await act(async () => finish());
    expect((button("Suggest") as HTMLButtonElement).disabled).toBe(false);
    expect(within(slotList()).getAllByRole("listitem")).toHaveLength(3);
  });

  it("builds the context from the menus, the chips and the typed length, as typed", () => {
    const { operations, lastContext } = renderPanel(stateWith({ suggestion: null }));
    const sector = screen.getByRole("combobox", { name: "Sector" }) as HTMLSelectElement;
    // Shipped, then added by the workspace, in the workspace's own vocabulary.
    const offered = [...sector.options].map((option) => option.textContent);
    expect(offered.slice(0, 2)).toEqual(["Any sector", "Real Estate"]);
    expect(offered).toContain("Museums Galleries");
    fireEvent.change(sector, { target: { value: "museums-galleries" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Who is in the room" }), { target: { value: "c-suite" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Who is in the room" }), { target: { value: "" } });
    fireEvent.click(button("Timeline"));
    fireEvent.click(button("Budget"));
    fireEvent.click(button("Timeline"));
    fireEvent.click(button("Tech Risk"));
    const minutes = screen.getByRole("spinbutton", { name: "Meeting length in minutes" });
    fireEvent.change(minutes, { target: { value: "" } });
    expect(lastContext()?.meetingMinutes).toBe(30);
    fireEvent.change(minutes, { target: { value: "1000" } });
    fireEvent.click(button("Suggest"));
    expect(operations.suggest).toHaveBeenCalledWith({
      ...emptyBuyerContext(30),
      sector: "museums-galleries",
      audience: null,
      objections: ["budget", "tech-risk"],
      meetingMinutes: 1000,
    });
    expect(button("Budget").getAttribute("aria-pressed")).toBe("true");
    expect(button("Timeline").getAttribute("aria-pressed")).toBe("false");
  });
});

describe("a held suggestion", () => {
  it("shows the summary, the notes and every slot with its arc, reason and cue", () => {
    const withCue = CATALOGUE.map((entry) =>
      entry.itemId === "tower"
        ? { ...entry, tags: { ...entry.tags, signals: { ...entry.tags.signals, showWhen: "When the room has not seen a twin." } } }
        : entry,
    );
    renderPanel(stateWith({ items: withCue }));
    expect(screen.getByText("3 slots · 4:05 of 30:00")).toBeTruthy();
    expect(screen.getByText(SUGGESTION.notes[0]!)).toBeTruthy();
    const slots = within(slotList()).getAllByRole("button");
    expect(slots.map((slot) => slot.getAttribute("aria-label"))).toEqual([
      "Look at Tower flythrough",
      "Look at Capabilities deck",
      "Look at Harbour still",
    ]);
    expect(slots[0]?.textContent).toContain("01hookTower flythrough");
    expect(slots[0]?.textContent).toContain("Show when: When the room has not seen a twin.");
    expect(slots[1]?.textContent).not.toContain("Show when");
    expect(screen.queryByText(/still arriving on this laptop/)).toBeNull();
  });

  it("opens a slot's preview with its arc and reason, and presents the plan from the first slot", () => {
    const { operations } = renderPanel(stateWith());
    fireEvent.click(button("Look at Capabilities deck"));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("Slot proof")).toBeTruthy();
    expect(within(dialog).getByText(SUGGESTION.slots[1]!.reason)).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Close" }));
    fireEvent.click(button("Present this run of show"));
    expect(operations.present).toHaveBeenCalledWith(["tower", "deck", "still"], 0);
  });

  it("counts every slot as arriving when nothing is on this laptop, and fetches the plan's items first", () => {
    const { fake } = renderPanel(stateWith({ copies: {} }));
    expect(screen.getByText(/^3 of these are still arriving on this laptop\./)).toBeTruthy();
    expect(within(slotList()).getAllByText("still arriving")).toHaveLength(3);
    expect((button("Present this run of show") as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("Nothing in this plan is downloaded yet.")).toBeTruthy();
    fireEvent.click(button("Fetch them now"));
    expect(fake.operations.syncNow).toHaveBeenCalledWith({ prefetchItemIds: ["tower", "deck", "still"] });
  });

  it("counts a stale copy as still arriving", () => {
    renderPanel(stateWith({ copies: { tower: "ready", deck: "stale", still: "ready" } }));
    expect(screen.getByText(/^1 of these are still arriving/)).toBeTruthy();
    expect(within(button("Look at Capabilities deck")).getByText("still arriving")).toBeTruthy();
    expect(within(button("Look at Tower flythrough")).queryByText("still arriving")).toBeNull();
    expect((button("Present this run of show") as HTMLButtonElement).disabled).toBe(false);
  });

  it("shows a slot whose item left the catalogue by its id, arriving, and not as a control", () => {
    // Even a copy kept on this laptop cannot be presented once the catalogue no longer lists it.
    renderPanel(stateWith({ items: CATALOGUE.filter((entry) => entry.itemId !== "deck") }));
    const gone = within(slotList()).getAllByRole("listitem")[1]!;
    expect(within(gone).queryByRole("button")).toBeNull();
    expect(gone.textContent).toContain("deck");
    expect(within(gone).getByText("still arriving")).toBeTruthy();
    expect(within(slotList()).getAllByRole("button")).toHaveLength(2);
  });

  it.each([
    ["an empty run of show", [], "Use as my run of show"],
    ["a run of show of three", ["x", "y", "z"], "Replace my run of show (3)"],
  ])("takes the plan over from %s", (_case, planned, label) => {
    const { fake, operations } = renderPanel(stateWith({ planned }));
    const take = button(label);
    expect(take.getAttribute("title")).toBe("Make this the order you present in. It replaces whatever is in your run of show.");
    fireEvent.click(take);
    expect(operations.setPlan).toHaveBeenCalledTimes(1);
    expect(fake.state.planned).toEqual(["tower", "deck", "still"]);
    expect(button("Replace my run of show (3)")).toBeTruthy();
  });

  it("drops the plan with Clear", () => {
    renderPanel(stateWith());
    fireEvent.click(button("Clear"));
    expect(screen.queryByRole("list", { name: "Suggested run of show" })).toBeNull();
    expect(screen.queryByText(/slots ·/)).toBeNull();
  });
});

describe("the meeting in the library shell", () => {
  function ShellWithPlace() {
    return <LibraryShell place={useLibraryPlace("u1")} />;
  }

  it("keeps the described meeting while the rep looks at the library", () => {
    const fake = fakeStore(stateWith({ suggestion: null }));
    const operations = withGuidedOperations(fake);
    render(
      <PresenterStoreContext.Provider value={fake.store}>
        <ShellWithPlace />
      </PresenterStoreContext.Provider>,
    );
    const rail = screen.getByRole("navigation", { name: "Library" });
    fireEvent.click(within(rail).getByRole("button", { name: /Run of show/ }));
    fireEvent.change(screen.getByRole("combobox", { name: "Sector" }), { target: { value: "real-estate" } });
    fireEvent.change(screen.getByRole("spinbutton", { name: "Meeting length in minutes" }), { target: { value: "45" } });
    fireEvent.click(within(rail).getByRole("button", { name: /All work/ }));
    expect(screen.queryByRole("combobox", { name: "Sector" })).toBeNull();
    fireEvent.click(within(rail).getByRole("button", { name: /Run of show/ }));
    expect((screen.getByRole("combobox", { name: "Sector" }) as HTMLSelectElement).value).toBe("real-estate");
    fireEvent.click(button("Suggest"));
    expect(operations.suggest).toHaveBeenCalledWith({ ...emptyBuyerContext(45), sector: "real-estate" });
  });
});
