// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { thumbnailKeyFor } from "../../../lib/thumbnails.ts";
import { studioApi, type StudioItem } from "../../../api/studio.ts";
import { studioItem } from "../testing/board.ts";
import { deferred, studioStore } from "../testing/studioStore.tsx";
import { CataloguePanel } from "./CataloguePanel.tsx";

// jsdom lays nothing out and cannot scroll; the catalogue grid scrolls the window.
window.scrollTo = () => {};

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const LIVE = [
  studioItem({ id: "tour", title: "Harbour tour", summary: "A walk along the quay at dusk." }),
  studioItem({ id: "draft", title: "Atrium concept", status: "draft", hasMedia: false }),
];

function showPanel(extra: Parameters<typeof studioStore>[1] = {}) {
  const fake = studioStore("admin", extra);
  const onOpenItem = vi.fn();
  render(fake.wrap(<CataloguePanel onOpenItem={onOpenItem} returns={0} />));
  return { onOpenItem, fake };
}

const cards = () =>
  screen.queryByRole("list", { name: "Catalogue" })
    ? within(screen.getByRole("list", { name: "Catalogue" }))
        .getAllByRole("button")
        .map((card) => card.getAttribute("aria-label"))
    : [];
const search = (text: string) => fireEvent.change(screen.getByRole("searchbox", { name: "Search the catalogue" }), { target: { value: text } });

describe("CataloguePanel", () => {
  it("shows the loading line, never the previous list, while the removed items are on their way", async () => {
    const removed = deferred<{ total: number; items: StudioItem[] }>();
    const items = vi
      .spyOn(studioApi, "items")
      .mockResolvedValueOnce({ total: 2, items: LIVE })
      .mockReturnValueOnce(removed.promise);
    showPanel();
    await screen.findByRole("list", { name: "Catalogue" });
    fireEvent.click(screen.getByRole("button", { name: "Removed" }));
    expect(screen.getByText("Loading the catalogue…")).toBeTruthy();
    expect(cards()).toEqual([]);
    expect(items).toHaveBeenLastCalledWith(expect.anything(), { status: "archived" });

    removed.resolve({ total: 1, items: [studioItem({ id: "old", title: "Retired showroom", status: "archived" })] });
    await waitFor(() => expect(cards()).toEqual(["Retired showroom"]));
    expect(screen.getByText(/^1 item\. These are out of the catalogue/)).toBeTruthy();
  });

  it("heads with the server's total while only a window of it is loaded, and searches summaries too", async () => {
    const loaded = Array.from({ length: 200 }, (_, n) => studioItem({ id: `item-${n}`, title: `Walkthrough ${n}` }));
    loaded[150] = studioItem({ id: "quay", title: "Night piece", summary: "Projection-mapped galleries for a late opening." });
    vi.spyOn(studioApi, "items").mockResolvedValue({ total: 230, items: loaded });
    showPanel();
    await screen.findByRole("list", { name: "Catalogue" });
    expect(screen.getByText(/^230 items\. Tagging here/)).toBeTruthy();
    search("  PROJECTION ");
    expect(cards()).toEqual(["Night piece"]);
    expect(screen.getByText(/^230 items · showing 1\./)).toBeTruthy();
  });

  it.each([
    { chip: "Removed", query: "", text: "Nothing has been taken out of the catalogue. Anything you remove appears here, so it is never gone for good." },
    { chip: "Removed", query: "tour", text: "No item matches this view. Try another chip, or clear the search." },
    { chip: "Drafts", query: "", text: "No item matches this view. Try another chip, or clear the search." },
  ])("explains an empty $chip view searched for '$query'", async ({ chip, query, text }) => {
    vi.spyOn(studioApi, "items").mockResolvedValue({ total: 0, items: [] });
    showPanel();
    await screen.findByRole("heading", { name: "Nothing here" });
    fireEvent.click(screen.getByRole("button", { name: chip }));
    search(query);
    await screen.findByRole("heading", { name: "Nothing here" });
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("narrows by chip on this side, reading the list again on each switch, and draws each card's state", async () => {
    const items = vi.spyOn(studioApi, "items").mockResolvedValue({ total: 2, items: LIVE });
    showPanel();
    await screen.findByRole("list", { name: "Catalogue" });
    fireEvent.click(screen.getByRole("button", { name: "No file yet" }));
    await waitFor(() => expect(cards()).toEqual(["Atrium concept"]));
    expect(items).toHaveBeenLastCalledWith(expect.anything(), {});
    const card = within(screen.getByRole("button", { name: "Atrium concept" }));
    expect(card.getByText("Draft")).toBeTruthy();
    expect(card.getAllByText("No file yet")).toHaveLength(2);
    expect(card.getByText("VIDEO")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Live for reps" }));
    await waitFor(() => expect(cards()).toEqual(["Harbour tour"]));
  });

  it("shows a deck's cover rendered on this laptop even without a server cover", async () => {
    const deck = studioItem({ id: "pitch", title: "Pitch deck", kind: "deck", versionId: "pitch-v3", presentationArtifactId: "pitch-pdf" });
    vi.spyOn(studioApi, "items").mockResolvedValue({ total: 1, items: [deck] });
    showPanel({ thumbnails: { [thumbnailKeyFor("pitch", "pitch-v3", "pitch-pdf")]: "blob:rendered-here" } });
    const card = await screen.findByRole("button", { name: "Pitch deck" });
    expect(card.querySelector("img")?.getAttribute("src")).toBe("blob:rendered-here");
  });

  it("creates an item from a trimmed name and opens it, and refuses a name of spaces", async () => {
    vi.spyOn(studioApi, "items").mockResolvedValue({ total: 0, items: [] });
    const create = vi.spyOn(studioApi, "createItem").mockResolvedValue({ id: "new-1", title: "Kestrel Bay" });
    const { onOpenItem } = showPanel();
    fireEvent.click(await screen.findByRole("button", { name: "Add an item" }));
    const name = screen.getByLabelText("Name");
    expect(document.activeElement).toBe(name);
    const submit = screen.getByRole("button", { name: "Create and open" }) as HTMLButtonElement;
    fireEvent.change(name, { target: { value: "   " } });
    expect(submit.disabled).toBe(true);
    fireEvent.submit(name.closest("form")!);
    expect(create).not.toHaveBeenCalled();

    fireEvent.change(name, { target: { value: "  Kestrel Bay  " } });
    fireEvent.submit(name.closest("form")!);
    await waitFor(() => expect(onOpenItem).toHaveBeenCalledWith("new-1"));
    expect(create).toHaveBeenCalledWith(expect.anything(), { title: "Kestrel Bay", kind: "video", summary: null, clientName: null });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("keeps the dialog open with the server's sentence when creating fails", async () => {
    vi.spyOn(studioApi, "items").mockResolvedValue({ total: 0, items: [] });
    vi.spyOn(studioApi, "createItem").mockRejectedValue(new Error("Title is too long"));
    const { onOpenItem } = showPanel();
    fireEvent.click(await screen.findByRole("button", { name: "Add an item" }));
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "A name" } });
    fireEvent.click(screen.getByRole("button", { name: "Create and open" }));
    expect((await within(screen.getByRole("dialog")).findByRole("alert")).textContent).toBe("Title is too long");
    expect((screen.getByLabelText("Name") as HTMLInputElement).disabled).toBe(false);
    expect(onOpenItem).not.toHaveBeenCalled();
  });
});
