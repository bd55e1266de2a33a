// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../../../api/client.ts";
import { studioApi } from "../../../api/studio.ts";
import { board, unjudged } from "../testing/board.ts";
import { studioStore } from "../testing/studioStore.tsx";
import { AttentionBoard } from "./AttentionBoard.tsx";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function showBoard(answers: (() => Promise<ReturnType<typeof board>>)[]) {
  const load = vi.spyOn(studioApi, "board");
  for (const answer of answers) load.mockImplementationOnce(answer);
  const fake = studioStore();
  const onOpenItem = vi.fn();
  render(fake.wrap(<AttentionBoard onOpenItem={onOpenItem} returns={0} />));
  return { load, onOpenItem, fake };
}

const card = (title: string) => screen.getByRole("region", { name: title });

describe("AttentionBoard", () => {
  it("reveals a long list five rows at a time and then drops the control", async () => {
    showBoard([async () => board({ counts: { total: 23, published: 23, draft: 0, archived: 0, superseded: 0 }, missingSignals: unjudged(23) })]);
    const waiting = await screen.findByRole("region", { name: "Waiting on judgement" });
    const rows = () => within(waiting).getAllByRole("listitem").length;
    expect(within(waiting).getByText("23")).toBeTruthy();
    for (const [shown, offer] of [[10, "See 5 more"], [15, "See 5 more"], [20, "See 3 more"]] as const) {
      expect(rows()).toBe(shown);
      fireEvent.click(within(waiting).getByRole("button", { name: offer }));
    }
    expect(rows()).toBe(23);
    expect(within(waiting).queryByRole("button", { name: /^See/ })).toBeNull();
    expect(within(waiting).queryByText(/still hidden/)).toBeNull();
  });

  it("hides the unfinished uploads card when empty while the others say they are empty", async () => {
    showBoard([async () => board()]);
    await screen.findByRole("heading", { name: "Needs attention" });
    expect(screen.queryByRole("region", { name: "Uploads that never finished" })).toBeNull();
    expect(within(card("Still converting")).getByText("Nothing is waiting on the worker. Every master has the file reps play.")).toBeTruthy();
    expect(within(card("What reps actually watch")).getByText(/No presentations recorded yet/)).toBeTruthy();
    expect(screen.getByText("Catalogue revision 7 · last published never · signed in as priya@example.com")).toBeTruthy();
  });

  it("opens the editor from a row once per click, by the row or by its label", async () => {
    const { onOpenItem } = showBoard([
      async () => board({ unplayable: [{ id: "tour", title: "Harbour tour", kind: "video", reason: "no-upload", filename: null }] }),
    ]);
    const label = await screen.findByRole("button", { name: "Harbour tour" });
    fireEvent.click(label);
    fireEvent.click(label.closest("li")!);
    expect(onOpenItem.mock.calls).toEqual([["tour"], ["tour"]]);
  });

  it("keeps the board while refreshing, then replaces it with the error when the reload fails", async () => {
    let failReload!: (error: unknown) => void;
    showBoard([
      async () => board(),
      () =>
        new Promise((_, reject) => {
          failReload = reject;
        }),
    ]);
    fireEvent.click(await screen.findByRole("button", { name: "Refresh" }));
    expect((screen.getByRole("button", { name: "Refreshing…" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole("heading", { name: "Needs attention" })).toBeTruthy();
    failReload(new ApiError(503, "Could not load the studio board (503)"));
    expect((await screen.findByRole("alert")).textContent).toBe("Could not load the studio board (503)");
    expect(screen.queryByRole("heading", { name: "Needs attention" })).toBeNull();
  });

  it("uses its own sentence for a failure without a message, and reads the board once per showing", async () => {
    const { load } = showBoard([() => Promise.reject(new Error(""))]);
    expect(screen.getByText("Reading the catalogue…")).toBeTruthy();
    expect((await screen.findByRole("alert")).textContent).toBe("Could not load the board");
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("judges a waiting item in the dialog and reloads the board once it is saved", async () => {
    const { load } = showBoard([
      async () => board({ counts: { total: 1, published: 1, draft: 0, archived: 0, superseded: 0 }, missingSignals: unjudged(1) }),
      async () => board({ counts: { total: 1, published: 1, draft: 0, archived: 0, superseded: 0 } }),
    ]);
    vi.spyOn(studioApi, "item").mockResolvedValue(detailOf("item-1"));
    const save = vi.spyOn(studioApi, "saveItem").mockResolvedValue({ id: "item-1", status: "published" });
    fireEvent.click(await screen.findByRole("button", { name: "Item 1" }));
    const dialog = await screen.findByRole("dialog");
    fireEvent.click(await within(within(dialog).getByRole("group", { name: "Deal closer" })).findByRole("button", { name: "4" }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Save judgement" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(save).toHaveBeenCalledTimes(1);
    expect(load).toHaveBeenCalledTimes(2);
    expect(await within(card("Waiting on judgement")).findByText(/Every published item has been judged/)).toBeTruthy();
  });
});

function detailOf(id: string) {
  return {
    id,
    title: "Item 1",
    kind: "video" as const,
    summary: null,
    clientName: null,
    status: "published" as const,
    tags: {
      facets: { sectors: [], serviceLines: [], regions: [], deliveryTypes: [], projectScales: [], clientTypes: [], years: [] },
      signals: { crowdPleaser: null, dealCloser: null, wowFactor: null, technicalDepth: null, audienceFit: [], answersObjection: [], budgetBand: [], showWhen: null, avoidWhen: null },
    },
    currentVersion: null,
    updatedAt: "2026-01-01T00:00:00.000Z",
    coverUrl: null,
  };
}
