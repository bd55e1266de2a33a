// @vitest-environment jsdom
import type { ManifestItem, Playability } from "@orvane/shared";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { thumbnailKey } from "../../lib/thumbnails.ts";
import type { LibraryRow } from "../../state/selectors/library.ts";
import { initialState } from "../../state/state.ts";
import { PresenterStoreContext } from "../../state/store/react.ts";
import { blob, item, manifest } from "../../state/testing/fixtures.ts";
import { fakeStore } from "../testing/fakeStore.ts";
import { WatchScreen } from "./WatchScreen.tsx";

afterEach(cleanup);

function withPages(deck: ManifestItem, pageCount: number | null): ManifestItem {
  return { ...deck, artifacts: deck.artifacts.map((artifact) => ({ ...artifact, pageCount })) };
}

function renderWatch(
  row: LibraryRow,
  { related = [] as LibraryRow[], thumbnails = {} as Record<string, string> } = {},
) {
  const fake = fakeStore({ ...initialState(), status: "ready", manifest: manifest([row.item]), thumbnails });
  const opened: string[] = [];
  render(
    <PresenterStoreContext.Provider value={fake.store}>
      <WatchScreen row={row} related={related} onBack={() => opened.push("back")} onOpen={(id) => opened.push(id)} />
    </PresenterStoreContext.Provider>,
  );
  return { ...fake, opened };
}

const present = () => screen.getByRole("button", { name: "Present" });

describe("WatchScreen", () => {
  it.each<[Playability, boolean, string | null]>([
    ["ready", true, null],
    ["stale", true, "The copy on this laptop is an older version. It still presents; the newer one is already on its way."],
    ["absent", false, "Still arriving on this laptop. It will be here in a moment — everything published mirrors itself."],
  ])("copy %s: Present enabled %s, notice %s", (playability, enabled, notice) => {
    const video = item({ id: "v1", title: "Harbour walkthrough" });
    const { operations } = renderWatch({ item: video, playability, blob: playability === "absent" ? null : blob("v1") });
    expect(present()).toHaveProperty("disabled", !enabled);
    expect(present().getAttribute("title")).toBe(enabled ? "Open the stage window and show this" : "Still arriving on this laptop");
    expect(screen.queryByRole("status")?.textContent ?? null).toBe(notice);
    fireEvent.click(present());
    expect(operations.presentSelection).toHaveBeenCalledTimes(enabled ? 1 : 0);
  });

  it("plays a video's local copy inline, and says nothing when it cannot be previewed", async () => {
    const video = item({ id: "v1", title: "Harbour walkthrough", runtimeMs: 95_000 });
    renderWatch({ item: video, playability: "ready", blob: blob("v1") });
    await waitFor(() => expect(document.querySelector("video")?.getAttribute("src")).toBe("asset://localhost" + blob("v1").handle));
    expect(document.querySelector("video")?.hasAttribute("controls")).toBe(true);
    expect(screen.getByText(/^v1 · Video · 1000 B · 1:35 · updated /)).toBeTruthy();
  });

  it("keeps the cover when the platform cannot resolve the local copy", async () => {
    const video = item({ id: "v1", thumbnail: true });
    const fake = fakeStore(initialState());
    fake.platform.resolveUrl.mockRejectedValueOnce(new Error("gone"));
    cleanup();
    render(
      <PresenterStoreContext.Provider value={fake.store}>
        <WatchScreen row={{ item: video, playability: "ready", blob: blob("v1") }} related={[]} onBack={() => {}} onOpen={() => {}} />
      </PresenterStoreContext.Provider>,
    );
    await waitFor(() => expect(fake.platform.resolveUrl).toHaveBeenCalled());
    expect(document.querySelector("video")).toBeNull();
    expect(screen.getByText("Nothing to preview")).toBeTruthy();
  });

  it.each<[string, number | null, boolean, string, string]>([
    ["with pages and a cover", 12, true, "12 pages", "img"],
    ["without a page count or cover", null, false, "deck", "No cover yet"],
  ])("a deck %s shows its cover or placeholder and never the file", (_case, pages, withCover, fact, shown) => {
    const deck = withPages(item({ id: "d1", kind: "deck", thumbnail: withCover }), pages);
    const thumbnails: Record<string, string> = withCover ? { [thumbnailKey(deck)]: "data:image/png;base64,AA==" } : {};
    const { platform } = renderWatch({ item: deck, playability: "ready", blob: blob("d1") }, { thumbnails });
    expect(platform.resolveUrl).not.toHaveBeenCalled();
    expect(screen.getByText(new RegExp(`^v1 · Deck · 1000 B · ${fact} · updated `))).toBeTruthy();
    if (shown === "img") expect(document.querySelector(".watch__player img")?.getAttribute("src")).toBe("data:image/png;base64,AA==");
    else expect(screen.getByText(shown)).toBeTruthy();
  });

  it("takes a rating back when the lit thumb is pressed again, without voting twice", () => {
    const { operations } = renderWatch({ item: item({ id: "v1" }), playability: "ready", blob: null });
    const up = screen.getByRole("button", { name: "Thumbs up" });
    const down = screen.getByRole("button", { name: "Thumbs down" });
    fireEvent.click(up);
    expect(up.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(up);
    expect(up.getAttribute("aria-pressed")).toBe("false");
    expect(operations.rate.mock.calls).toEqual([["v1", 1]]);
    expect(operations.withdrawRating.mock.calls).toEqual([["v1"]]);

    fireEvent.click(up);
    fireEvent.click(down);
    expect(operations.rate.mock.calls).toEqual([["v1", 1], ["v1", 1], ["v1", -1]]);
    expect([up, down].map((thumb) => thumb.getAttribute("aria-pressed"))).toEqual(["false", "true"]);
  });

  it("reads how an item lands, or says nobody has judged it", () => {
    const judged = item({ id: "v1", crowdPleaser: 4, dealCloser: null, audienceFit: ["c-suite"] });
    judged.tags.signals.technicalDepth = 2;
    judged.tags.signals.answersObjection = ["roi-unclear"];
    judged.tags.signals.avoidWhen = "The room wants numbers";
    renderWatch({ item: judged, playability: "ready", blob: null });
    expect(screen.getByRole("img", { name: "4 of 5" }).closest("li")?.textContent).toBe("Crowd pleaser");
    expect(screen.getByRole("img", { name: "2 of 5" }).closest("li")?.getAttribute("title")).toBe(
      "How much engineering substance there is to talk through.",
    );
    expect(screen.getAllByRole("img", { name: /of 5$/ })).toHaveLength(2);
    expect(screen.getByText("C Suite")).toBeTruthy();
    expect(screen.getByText("Answers: ROI Unclear")).toBeTruthy();
    expect(screen.getByText("Put it away when")).toBeTruthy();
    expect(screen.queryByText("Show it when")).toBeNull();

    cleanup();
    renderWatch({ item: item({ id: "v2" }), playability: "ready", blob: null });
    expect(
      screen.getByText("Nobody has judged this one yet, so guided mode cannot use it. It still presents fine."),
    ).toBeTruthy();
    expect(screen.getByText("Nothing else in the catalogue resembles this one yet.")).toBeTruthy();
  });

  it("goes back and opens a related item", () => {
    const other = item({ id: "v2", title: "Atrium flythrough" });
    const { opened } = renderWatch(
      { item: item({ id: "v1" }), playability: "ready", blob: null },
      { related: [{ item: other, playability: "stale", blob: null }] },
    );
    fireEvent.click(screen.getByRole("button", { name: /Atrium flythrough/ }));
    fireEvent.click(screen.getByRole("button", { name: "Back to the library" }));
    expect(opened).toEqual(["v2", "back"]);
  });
});
