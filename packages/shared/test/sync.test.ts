import { describe, expect, it } from "vitest";
import {
  computeProgress,
  forgetRemoved,
  nextDownloadBatch,
  planRemovals,
  planSync,
  verifyChecksum,
  type LocalVersionState,
  type ManifestItem,
  type ReceivedManifest,
} from "../src/index.ts";
import { artifact, localState, manifest, manifestItem, MB, stale } from "./factories.ts";

const missing = (id: string, megabytes: number, title = `Item ${id}`) => manifestItem(id, { title }, megabytes * MB);
const order = (items: ManifestItem[], options = {}, versions = {}) =>
  planSync(manifest(items), localState(versions), options).downloads.map((task) => task.itemId);

describe("planning downloads", () => {
  it("an empty manifest plans nothing and says where the catalogue stands", () => {
    expect(planSync(manifest([]), localState())).toMatchObject({
      downloads: [],
      deferred: [],
      actions: ["This device has no catalog yet. Syncing the portfolio before you can present."],
    });
    const inStep = localState({}, { catalogContentHash: "hash-remote" });
    expect(planSync(manifest([]), inStep).actions).toEqual(["Library is fully up to date and ready to present."]);
  });

  it("builds a task from the presentation file and the grid image", () => {
    const thumb = artifact("thumbnail", { id: "t", sizeBytes: 50 });
    const item = manifestItem("a", {}, 1000);
    const plan = planSync(manifest([{ ...item, artifacts: [...item.artifacts, thumb] }]), localState());
    expect(plan.downloads).toEqual([
      {
        key: "a:a-v2",
        itemId: "a",
        versionId: "a-v2",
        artifactId: "a-proxy",
        thumbnailArtifactId: "t",
        title: "Item a",
        kind: "video",
        filename: "a.mp4",
        mime: "video/mp4",
        sizeBytes: 1000,
        totalBytes: 1050,
        checksumSha256: "0".repeat(64),
        priority: 3,
        reason: "missing",
      },
    ]);
    expect(plan.downloadsBytes).toBe(1050);
  });

  it("plans outdated copies first, then missing items smallest first", () => {
    const outdated = missing("big", 900);
    expect(order([missing("five", 5), missing("one", 1), outdated, missing("three", 3)], {}, { big: stale(outdated) })).toEqual([
      "big",
      "one",
      "three",
      "five",
    ]);
  });

  it("orders ties by title as a person sorts, then keeps manifest order", () => {
    expect(order([missing("x", 1, "Banana"), missing("y", 1, "apple")])).toEqual(["y", "x"]);
    expect(order([missing("p", 1, "Same"), missing("q", 1, "Same")])).toEqual(["p", "q"]);
  });

  it.each([
    ["a stale pinned copy", "stale", { pinned: true }, "pinned", 1],
    ["a stale copy asked for", "stale", { prefetch: true }, "prefetch", 1],
    ["a stale copy", "stale", {}, "outdated", 2],
    ["an absent pinned item", "absent", { pinned: true }, "pinned", 1],
    ["an absent item asked for", "absent", { prefetch: true }, "prefetch", 1],
    ["an absent retrying item", "absent", { retry: true }, "retry", 3],
    ["an absent retrying item asked for", "absent", { retry: true, prefetch: true }, "retry", 1],
    ["a stale retrying item", "stale", { retry: true }, "outdated", 2],
    ["the current version not ready", "current-failed", {}, "missing", 3],
  ])("%s gets reason %s", (_label, held, flags: { pinned?: boolean; prefetch?: boolean; retry?: boolean }, reason, priority) => {
    const item = missing("a", 1);
    const versions: Record<string, LocalVersionState> =
      held === "stale" ? { a: stale(item) } : held === "current-failed" ? { a: { versionId: "a-v2", state: "failed" as const } } : {};
    const plan = planSync(manifest([item]), localState(versions, { pinned: flags.pinned ? ["a-v2"] : [] }), {
      prefetchItemIds: flags.prefetch ? ["a"] : [],
      retryItemIds: flags.retry ? ["a"] : [],
    });
    expect(plan.downloads[0]).toMatchObject({ reason, priority });
  });

  it("skips items whose presentation file is not among their artifacts, but still counts them", () => {
    const plan = planSync(manifest([missing("a", 1, "A"), manifestItem("b", { presentationArtifactId: "nope" })]), localState());
    expect(plan.downloads.map((t) => t.itemId)).toEqual(["a"]);
    expect(plan.actions).toContain("2 items still to download.");
  });

  it("never defers what the rep asked for, and defers everything else under a 1-byte cap", () => {
    const plan = planSync(manifest([missing("a", 1), missing("b", 2), missing("c", 3)]), localState(), {
      prefetchItemIds: ["c"],
      maxBytes: 1,
    });
    expect(plan.downloads.map((t) => t.itemId)).toEqual(["c"]);
    expect(plan.deferred.map((t) => t.itemId)).toEqual(["a", "b"]);
    expect([plan.downloadsBytes, plan.deferredBytes]).toEqual([3 * MB, 3 * MB]);
    expect(plan.actions).toContain("Deferring 2 downloads until the current batch finishes.");
  });

  it("keeps scanning after a deferral so a smaller task can still fit", () => {
    const plan = planSync(manifest([missing("a", 6), missing("b", 6), missing("c", 3)]), localState(), {
      maxBytes: 10 * MB,
    });
    expect(plan.downloads.map((t) => t.itemId)).toEqual(["c", "a"]);
    expect(plan.deferred.map((t) => t.itemId)).toEqual(["b"]);
  });

  it("words the actions from the library's health", () => {
    const old = missing("a", 1);
    const plan = planSync(
      manifest([old, missing("b", 1), missing("c", 1)]),
      localState({ a: stale(old) }, { catalogContentHash: "hash-remote" }),
    );
    expect(plan.actions).toEqual(["Replacing 1 outdated item.", "2 items still to download."]);
  });

  it("reads a manifest with odd parts without failing", () => {
    const odd = { ...manifest([missing("a", 1)]), removed: undefined } as ReceivedManifest;
    expect(planSync(odd, localState(), { maxBytes: Number.NaN }).downloads).toHaveLength(1);
  });
});

describe("planning removals", () => {
  const removed = [
    { itemId: "held", title: "Old reel", purgedAt: "2026-01-01T00:00:00.000Z" },
    { itemId: "never", title: "Never here", purgedAt: "2026-01-02T00:00:00.000Z" },
    { itemId: "orphan", title: "Orphan", purgedAt: "2026-01-03T00:00:00.000Z" },
    { itemId: "playing", title: "Playing", purgedAt: "2026-01-04T00:00:00.000Z" },
  ];
  const local = localState(
    { held: { versionId: "held-v1", state: "ready" }, playing: { versionId: "playing-v3", state: "stale" } },
    { pinned: ["held-v1"] },
  );

  it("acts on what the device holds, by record or by bytes, and defers what is in use", () => {
    const plan = planRemovals(manifest([], { removed }), local, { heldItemIds: ["orphan"], deferItemIds: ["playing"] });
    expect(plan.due).toEqual([
      { itemId: "held", title: "Old reel", purgedAt: "2026-01-01T00:00:00.000Z", versionId: "held-v1", pinnedVersionId: "held-v1" },
      { itemId: "orphan", title: "Orphan", purgedAt: "2026-01-03T00:00:00.000Z", versionId: null, pinnedVersionId: null },
    ]);
    expect(plan.deferred.map((t) => [t.itemId, t.versionId, t.pinnedVersionId])).toEqual([["playing", "playing-v3", null]]);
    expect(planRemovals(manifest([], { removed }), local).deferred).toEqual([]);
  });

  it("reads a manifest without a removal list as having no removals", () => {
    expect(planRemovals({}, local)).toEqual({ due: [], deferred: [] });
    expect(planRemovals({ removed: null }, local)).toEqual({ due: [], deferred: [] });
  });

  it("forgets deleted items and their pins, and nothing else", () => {
    const before = { ...local, pinned: ["held-v1", "keep", "keep"] };
    const { due } = planRemovals(manifest([], { removed }), before, { deferItemIds: ["playing"] });
    const after = forgetRemoved(before, due);
    expect(after.versions).toEqual({ playing: local.versions.playing });
    expect(after.pinned).toEqual(["keep"]);
    expect(forgetRemoved(before, [])).toBe(before);
  });
});

describe("batching and progress", () => {
  const plan = planSync(manifest([missing("a", 1), missing("b", 2), missing("c", 3), missing("d", 4)]), localState());

  it.each([
    [undefined, 3],
    [0, 1],
    [-2, 1],
    [Number.NaN, 1],
    [10, 4],
  ])("a concurrency of %s runs %i at once", (limit, active) => {
    const batch = nextDownloadBatch(plan, limit);
    expect(batch.active).toHaveLength(active);
    expect([...batch.active, ...batch.queued]).toEqual(plan.downloads);
  });

  it.each([
    ["half way after two seconds", 500, 1000, 0, 2000, { ratio: 0.5, bytesPerSecond: 250, etaMs: 2000 }],
    ["no start time", 500, 1000, null, 2000, { ratio: 0.5, bytesPerSecond: 0, etaMs: null }],
    ["no time elapsed", 500, 1000, 2000, 2000, { ratio: 0.5, bytesPerSecond: 0, etaMs: null }],
    ["nothing done yet", 0, 1000, 0, 2000, { ratio: 0, bytesPerSecond: 0, etaMs: null }],
    ["an unknown total", 500, 0, 0, 1000, { ratio: 0, bytesPerSecond: 500, etaMs: 0 }],
    ["more than the total", 1500, 1000, 0, 1000, { ratio: 1, etaMs: 0 }],
    ["odd numbers", Number.NaN, Number.POSITIVE_INFINITY, 0, 1000, { ratio: 0, bytesPerSecond: 0, etaMs: null }],
  ])("%s", (_label, done, total, started, now, expected) => {
    expect(computeProgress("k", done, total, started, now)).toMatchObject({ key: "k", ...expected });
  });
});

describe("verifyChecksum", () => {
  const digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

  it.each([
    [digest, digest, true],
    [digest.toUpperCase(), digest, true],
    [`  ${digest}\n`, digest, true],
    [digest.slice(0, -1), digest, false],
    [`${digest.slice(0, -1)}e`, digest, false],
    ["", "", false],
  ])("%j against %j: %s", (computed, expected, same) => expect(verifyChecksum(computed, expected)).toBe(same));
});
