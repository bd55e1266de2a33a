// @vitest-environment jsdom
import type { Playability } from "@orvane/shared";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { item, type ItemShape } from "../../state/testing/fixtures.ts";
import type { DownloadEntry } from "../../state/state.ts";
import { cardFlag, cornerNote, notableJudgements } from "./cardFacts.ts";
import { MediaCardView } from "./MediaCard.tsx";
import { PreviewDialogView } from "./PreviewDialog.tsx";

afterEach(cleanup);

function transfer(phase: DownloadEntry["phase"], bytesDone = 0, error?: string): DownloadEntry {
  return { key: "a:a-v1", itemId: "a", title: "A", phase, bytesDone, totalBytes: 200, ...(error ? { error } : {}) };
}

function deck(pageCount: number | null) {
  const base = item({ id: "d", kind: "deck" });
  return { ...base, artifacts: base.artifacts.map((a) => ({ ...a, pageCount })) };
}

describe("card facts", () => {
  it.each<[string, Playability, DownloadEntry | null, string | null]>([
    ["ready, nothing moving", "ready", null, null],
    ["queued before bytes arrive", "absent", transfer("queued"), "0%"],
    ["downloading", "absent", transfer("downloading", 50), "25%"],
    ["connecting", "absent", transfer("connecting", 50), null],
    ["verifying", "absent", transfer("verifying", 200), null],
    ["storing", "absent", transfer("storing", 200), null],
    ["failed with a message", "absent", transfer("failed", 0, "Checksum did not match"), "Failed"],
    ["outdated beats failed", "stale", transfer("failed", 0, "Checksum did not match"), "Outdated"],
  ])("flag when %s", (_case, playability, entry, text) => {
    expect(cardFlag(playability, entry)?.text ?? null).toBe(text);
  });

  it("falls back to a plain sentence for a failure without a message", () => {
    expect(cardFlag("absent", transfer("failed"))?.tooltip).toBe("Download failed");
  });

  it.each([
    ["a video with a running time", item({ id: "v", runtimeMs: 185_000 }), "3:05"],
    ["a video without one", item({ id: "v", runtimeMs: 0 }), null],
    ["an image", item({ id: "i", kind: "image", runtimeMs: 8000 }), null],
    ["a deck with pages", deck(12), "12 pages"],
    ["a deck without a page count", deck(null), null],
  ])("corner note of %s", (_case, subject, note) => {
    expect(cornerNote(subject)).toBe(note);
  });

  it.each<[ItemShape, string[]]>([
    [{ id: "x", crowdPleaser: 3, dealCloser: null }, []],
    [{ id: "x", crowdPleaser: 4, dealCloser: 5 }, ["Crowd pleaser 4", "Deal closer 5"]],
    [{ id: "x", crowdPleaser: null, dealCloser: 4 }, ["Deal closer 4"]],
  ])("judgements of %j", (shape, printed) => {
    expect(notableJudgements(item(shape)).map((j) => `${j.label} ${j.score}`)).toEqual(printed);
  });
});

describe("MediaCardView", () => {
  function renderCard(queued: boolean, entry: DownloadEntry | null = null, cover: string | null = null) {
    const actions = { onSelect: vi.fn(), onToggleQueue: vi.fn() };
    const row = { item: item({ id: "a", title: "Harbour walkthrough", summary: "Ten minutes on the quay", crowdPleaser: 5 }), playability: "absent" as const, blob: null };
    render(<MediaCardView row={row} cover={cover} queued={queued} transfer={entry} {...actions} />);
    return actions;
  }

  it("offers the queue toggle by the title and reports its pressed state", () => {
    const { onToggleQueue, onSelect } = renderCard(true);
    const toggle = screen.getByRole("button", { name: "Remove Harbour walkthrough from your run of show" });
    expect(toggle.getAttribute("aria-pressed")).toBe("true");
    expect(toggle.getAttribute("title")).toBe("Take out of your run of show");
    fireEvent.click(toggle);
    expect(onToggleQueue).toHaveBeenCalledOnce();
    expect(onSelect).not.toHaveBeenCalled();
  });

  it("selects the item from the card, showing the placeholder, progress and judgement", () => {
    const { onSelect } = renderCard(false, transfer("downloading", 100));
    const card = screen.getByRole("button", { name: "Harbour walkthrough" });
    expect(card.getAttribute("title")).toBe("Ten minutes on the quay");
    expect(screen.getByText("No cover yet")).toBeTruthy();
    expect(screen.getByText("50%")).toBeTruthy();
    expect(screen.getByTitle("How reliably this lands with any room").textContent).toBe("★ Crowd pleaser 5");
    expect(screen.getByText(/^v1 · 1000 B · /)).toBeTruthy();
    fireEvent.click(card);
    expect(onSelect).toHaveBeenCalledOnce();
    expect(screen.getByRole("button", { name: "Add Harbour walkthrough to your run of show" })).toBeTruthy();
  });
});

describe("PreviewDialogView", () => {
  it.each([
    ["a suggestion's slot", { arc: "hook", reason: "Opens on the client's own sector." }, "Slot hook"],
    ["a run-of-show row", undefined, "Deck"],
  ])("from %s is labelled by the arc or the kind", (_case, note, label) => {
    const onClose = vi.fn();
    render(<PreviewDialogView item={deck(0)} cover={null} ready={false} note={note} onClose={onClose} />);
    expect(screen.getByText(label)).toBeTruthy();
    expect(screen.getByText("v1 · 1000 B")).toBeTruthy();
    expect(screen.getByText("Still arriving on this laptop.")).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole("dialog"));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledOnce();
  });
});
