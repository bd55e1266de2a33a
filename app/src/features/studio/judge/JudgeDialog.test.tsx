// @vitest-environment jsdom
import type { ItemTags } from "@orvane/shared";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { studioApi, type StudioItemDetail } from "../../../api/studio.ts";
import { studioStore } from "../testing/studioStore.tsx";
import { JudgeDialog } from "./JudgeDialog.tsx";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const TAGS: ItemTags = {
  facets: { sectors: ["real-estate"], serviceLines: ["ai-digital-twins"], regions: ["uae"], deliveryTypes: [], projectScales: ["city-mega-project"], clientTypes: ["government"], years: [2023] },
  signals: {
    crowdPleaser: null,
    dealCloser: 3,
    wowFactor: 5,
    technicalDepth: 2,
    audienceFit: ["c-suite"],
    answersObjection: ["budget"],
    budgetBand: ["1m-plus"],
    showWhen: "When the budget question comes up.",
    avoidWhen: null,
  },
};

function detail(tags: ItemTags = TAGS): StudioItemDetail {
  return {
    id: "twin",
    title: "Digital twin ROI case study",
    kind: "deck",
    summary: "Sales velocity before and after.",
    clientName: null,
    status: "published",
    tags,
    currentVersion: null,
    updatedAt: "2026-01-01T00:00:00.000Z",
    coverUrl: null,
  };
}

function openDialog(load: Promise<StudioItemDetail>) {
  vi.spyOn(studioApi, "item").mockReturnValue(load);
  const save = vi.spyOn(studioApi, "saveItem").mockResolvedValue({ id: "twin", status: "published" });
  const fake = studioStore();
  const onClose = vi.fn();
  const onJudged = vi.fn();
  render(fake.wrap(<JudgeDialog itemId="twin" title="ROI study" kind="deck" onClose={onClose} onJudged={onJudged} />));
  return { save, onClose, onJudged, fake };
}

const score = (label: string, value: number) =>
  within(screen.getByRole("group", { name: label })).getByRole("button", { name: String(value) }) as HTMLButtonElement;
const saveButton = () => screen.getByRole("button", { name: /^(Save judgement|Saved|Saving…)$/ }) as HTMLButtonElement;

describe("JudgeDialog", () => {
  it("opens on the judged score, highlighted, with nothing to save", async () => {
    openDialog(Promise.resolve(detail()));
    expect(screen.getByRole("heading", { name: "ROI study" })).toBeTruthy();
    expect(await screen.findByRole("heading", { name: "Digital twin ROI case study" })).toBeTruthy();
    expect(screen.getByText("Deck · Sales velocity before and after.")).toBeTruthy();
    expect(score("Deal closer", 3).getAttribute("aria-pressed")).toBe("true");
    expect(within(screen.getByRole("group", { name: "Deal closer" })).getByText("3 / 5")).toBeTruthy();
    expect(saveButton().textContent).toBe("Saved");
    expect(saveButton().disabled).toBe(true);
  });

  it("clears a score pressed twice, counts that as a change, and sends every other signal and facet as loaded", async () => {
    const { save, onClose, onJudged, fake } = openDialog(Promise.resolve(detail()));
    await screen.findByRole("heading", { name: "Digital twin ROI case study" });
    fireEvent.click(score("Crowd pleaser", 4));
    fireEvent.click(score("Crowd pleaser", 4));
    fireEvent.click(score("Deal closer", 3));
    expect(within(screen.getByRole("group", { name: "Crowd pleaser" })).getByText("not judged")).toBeTruthy();
    expect(saveButton().textContent).toBe("Save judgement");

    fireEvent.click(saveButton());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(save).toHaveBeenCalledWith(fake.api, "twin", {
      tags: { ...TAGS, signals: { ...TAGS.signals, crowdPleaser: null, dealCloser: null } },
    });
    expect(onJudged).toHaveBeenCalledTimes(1);
    expect(fake.refreshCatalogue).toHaveBeenCalledTimes(1);
  });

  it("never enables a score when the item failed to load", async () => {
    openDialog(Promise.reject(new Error("That item is gone")));
    expect((await screen.findByRole("alert")).textContent).toBe("That item is gone");
    for (const label of ["Crowd pleaser", "Deal closer"]) {
      for (const value of [1, 2, 3, 4, 5]) expect(score(label, value).disabled).toBe(true);
    }
    expect(screen.getByText("Loading…")).toBeTruthy();
    expect(saveButton().disabled).toBe(true);
  });

  it("keeps the dialog open with the message when saving fails", async () => {
    const { save, onClose } = openDialog(Promise.resolve(detail()));
    save.mockRejectedValueOnce(new Error("Could not save (500)"));
    await screen.findByRole("heading", { name: "Digital twin ROI case study" });
    fireEvent.click(score("Crowd pleaser", 5));
    fireEvent.click(saveButton());
    expect((await screen.findByRole("alert")).textContent).toBe("Could not save (500)");
    expect(onClose).not.toHaveBeenCalled();
    expect(saveButton().textContent).toBe("Save judgement");
  });

  it.each([
    { how: "Escape", close: () => fireEvent.keyDown(window, { key: "Escape" }) },
    { how: "the backdrop", close: () => fireEvent.click(screen.getByRole("dialog").parentElement!) },
    { how: "Cancel", close: () => fireEvent.click(screen.getByRole("button", { name: "Cancel" })) },
  ])("closes on $how without saving, even with changes", async ({ close }) => {
    const { save, onClose } = openDialog(Promise.resolve(detail()));
    await screen.findByRole("heading", { name: "Digital twin ROI case study" });
    fireEvent.click(score("Crowd pleaser", 2));
    close();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(save).not.toHaveBeenCalled();
  });
});
