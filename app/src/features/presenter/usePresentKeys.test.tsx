// @vitest-environment jsdom
import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PresenterStore } from "../../state/store/index.ts";
import { createPresenterStore } from "../../state/store/index.ts";
import { PresenterStoreContext } from "../../state/store/react.ts";
import { blob, item, manifest } from "../../state/testing/fixtures.ts";
import { MemoryPlatform } from "../../state/testing/memory-platform.ts";
import { usePresentKeys } from "./usePresentKeys.ts";

const stores: PresenterStore[] = [];
afterEach(() => {
  cleanup();
  for (const store of stores.splice(0)) store.dispose();
});

function Library() {
  usePresentKeys(true);
  return <input aria-label="Search" />;
}

async function library(selected: string | null) {
  const store = createPresenterStore({ platform: new MemoryPlatform(), baseUrl: "http://127.0.0.1:9" });
  stores.push(store);
  await store.booted;
  const { local } = store.state;
  store.core.dispatch({ type: "record-restored", local, blobs: { a: blob("a"), b: blob("b") } });
  store.core.dispatch({ type: "catalogue-applied", manifest: manifest([item({ id: "a" }), item({ id: "b" })]), local, goneItemIds: [] });
  store.core.dispatch({ type: "plan-set", itemIds: ["a", "b"] });
  store.core.dispatch({ type: "select-item", itemId: selected });
  const view = render(
    <PresenterStoreContext.Provider value={store}>
      <Library />
    </PresenterStoreContext.Provider>,
  );
  return { store, search: view.getByLabelText("Search") };
}

describe("the library's present keys", () => {
  it.each([
    ["F5 from the start", {}, 0],
    ["Shift+F5 from the selected entry", { shiftKey: true }, 1],
  ])("present the run of show: %s", async (_case, modifiers, index) => {
    const { store } = await library("b");
    fireEvent.keyDown(window, { key: "F5", ...modifiers });
    await expect.poll(() => store.state.presenting).toMatchObject({ active: true, index });
  });

  it("leave F5 typed into a field to the field", async () => {
    const { store, search } = await library("b");
    const present = vi.spyOn(store, "presentRunOfShow");
    fireEvent.keyDown(search, { key: "F5" });
    expect(present).not.toHaveBeenCalled();
  });
});
