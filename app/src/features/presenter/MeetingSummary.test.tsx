// @vitest-environment jsdom
import type { ManifestItem } from "@orvane/shared";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createPresenterStore, type PresenterStore } from "../../state/store/index.ts";
import { PresenterStoreContext } from "../../state/store/react.ts";
import { blob, item, manifest } from "../../state/testing/fixtures.ts";
import { MemoryPlatform } from "../../state/testing/memory-platform.ts";
import { MeetingSummary } from "./MeetingSummary.tsx";

const stores: PresenterStore[] = [];
afterEach(() => {
  cleanup();
  for (const store of stores.splice(0)) store.dispose();
  vi.useRealTimers();
});

function deck(id: string, title: string, pageCount: number): ManifestItem {
  const base = item({ id, title, kind: "deck", runtimeMs: pageCount * 30_000 });
  return { ...base, artifacts: base.artifacts.map((a) => ({ ...a, mime: "application/pdf", pageCount })) };
}

const LIBRARY = [item({ id: "tour", title: "Harbour tour", runtimeMs: 60_000 }), deck("quay", "Quayside deck", 2), item({ id: "lobby", title: "Lobby still", kind: "image", runtimeMs: 0 })];

const at = (seconds: number) => vi.setSystemTime(Date.UTC(2027, 0, 4, 9, 0, seconds));

async function meetingOf(moves: (store: PresenterStore) => Promise<void>) {
  vi.useFakeTimers({ toFake: ["Date"] });
  at(0);
  const store = createPresenterStore({ platform: new MemoryPlatform(), baseUrl: "http://127.0.0.1:9" });
  stores.push(store);
  await store.booted;
  store.core.dispatch({ type: "catalogue-applied", manifest: manifest(LIBRARY), local: store.state.local, goneItemIds: [] });
  store.core.dispatch({ type: "record-restored", local: store.state.local, blobs: Object.fromEntries(LIBRARY.map((entry) => [entry.itemId, blob(entry.itemId)])) });
  render(
    <PresenterStoreContext.Provider value={store}>
      <MeetingSummary />
    </PresenterStoreContext.Provider>,
  );
  await act(() => moves(store));
  return store;
}

const rowText = (name: RegExp | string) =>
  within(screen.getByRole("dialog", { name: "The meeting in numbers" }))
    .getByRole("rowheader", { name })
    .closest("tr")!
    .textContent!.replace(/\s+/g, " ");

describe("the meeting in numbers", () => {
  it("lists every entry shown after Stop with its time against the plan, and each deck page", async () => {
    await meetingOf(async (store) => {
      await store.present(["tour", "quay", "lobby"], 0);
      at(75);
      await store.next();
      at(95);
      await store.setDeckPage(2);
      at(135);
      await store.next();
      at(140);
      await store.stopPresenting();
    });
    expect(rowText(/Harbour tour/)).toBe("01 Harbour tour1:151:00 · +0:15 over");
    expect(rowText(/Quayside deck/)).toBe("02 Quayside deck1:001:00");
    expect(rowText("page 1")).toBe("page 10:200:30");
    expect(rowText("page 2")).toBe("page 20:400:30 · +0:10 over");
    expect(rowText(/Lobby still/)).toBe("03 Lobby still0:05no plan");
    expect(rowText("Altogether")).toBe("Altogether2:202:00 · +0:20 over");
  });

  it("says nothing for a presentation the client saw nothing of, and goes when closed", async () => {
    const store = await meetingOf(async (store) => {
      await store.present(["tour"], 0);
      await store.setBlank(true);
      at(30);
      await store.stopPresenting();
    });
    expect(screen.queryByRole("dialog")).toBeNull();
    await act(async () => {
      await store.present(["tour"], 0);
      at(60);
      await store.stopPresenting();
    });
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(store.state.meetings).toHaveLength(1);
  });
});
