import { afterEach, describe, expect, it } from "vitest";
import { blob, item, manifest } from "../testing/fixtures.ts";
import { MemoryPlatform } from "../testing/memory-platform.ts";
import type { PresenterStore } from "./index.ts";
import { createPresenterStore } from "./index.ts";

const stores: PresenterStore[] = [];
afterEach(() => {
  for (const store of stores.splice(0)) store.dispose();
});

/** A window presenting four stored pictures and, fourth, one that is not on the laptop. */
async function presenting() {
  const platform = new MemoryPlatform();
  const store = createPresenterStore({ platform, baseUrl: "http://127.0.0.1:9" });
  stores.push(store);
  await store.booted;
  const ids = ["dusk", "quay", "pier", "absent", "end"];
  store.core.dispatch({ type: "catalogue-applied", manifest: manifest(ids.map((id) => item({ id, kind: "image" }))), local: store.state.local, goneItemIds: [] });
  const blobs = { dusk: blob("dusk"), quay: blob("quay"), pier: blob("pier"), end: blob("end") };
  store.core.dispatch({ type: "record-restored", local: store.state.local, blobs });
  await store.present(ids, 0);
  return { store, platform };
}

const addressOf = (id: string) => `memory:///blobs/${id}-${id}-v1-${id}-v1-file.bin`;

/** What the Stage window is told when it asks for the state, as it does when it opens. */
async function answerToStage(platform: MemoryPlatform) {
  const before = platform.broadcasts.length;
  await platform.requestStageState();
  await until(() => platform.broadcasts.length > before);
  return platform.broadcasts.at(-1)!;
}

async function until(condition: () => boolean): Promise<void> {
  const deadline = Date.now() + 5_000;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error("timed out waiting for the Stage state");
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

describe("the Stage state's next entry", () => {
  it("names the stored entry Next will show, so the Stage can ready it while this one shows", async () => {
    const { store, platform } = await presenting();
    expect(await answerToStage(platform)).toMatchObject({ itemId: "dusk", next: { kind: "image", url: addressOf("quay") } });
    await store.next();
    expect(platform.broadcasts.at(-1)).toMatchObject({ itemId: "quay", next: { kind: "image", url: addressOf("pier") } });
  });

  it.each([
    ["the next entry has no stored file", 2],
    ["this is the last entry", 4],
  ])("names none when %s", async (_case, index) => {
    const { store, platform } = await presenting();
    await store.goto(index);
    expect(platform.broadcasts.at(-1)?.next).toBeUndefined();
    expect((await answerToStage(platform)).next).toBeUndefined();
  });
});

describe("the Stage state the cockpit draws", () => {
  it.each([
    [
      "the stored file's mime differs from the catalogue's",
      async (store: PresenterStore) => {
        const blobs = { ...store.state.blobs, dusk: { ...blob("dusk"), mime: "image/webp" } };
        store.core.dispatch({ type: "record-restored", local: store.state.local, blobs });
      },
      { mime: "image/webp" },
    ],
    [
      "the entry on the Stage lost its copy",
      async (store: PresenterStore) => store.core.dispatch({ type: "copy-evicted", itemId: "dusk" }),
      { blank: true, itemId: "dusk", title: "dusk", stale: false },
    ],
    ["the Stage is blanked", (store: PresenterStore) => store.setBlank(true), { blank: true, itemId: "dusk", title: null }],
  ])("is what the client's window is told when %s", async (_case, change, expected) => {
    const { store, platform } = await presenting();
    await change(store);
    const { next: _readied, ...told } = await answerToStage(platform);
    expect(told).toMatchObject(expected);
    expect(store.stageState()).toEqual(told);
  });
});
