import type { DownloadGrant } from "@orvane/shared";
import { emptyLocalState } from "@orvane/shared";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DownloadOutcome, DownloadRequest, StoredBlob } from "../../platform/types.ts";
import { blob, item, manifest } from "../testing/fixtures.ts";
import type { DownloadCallbacks } from "./downloads.ts";
import { DownloadCoordinator, EARLY_GRANT_MAX_AGE_MS, GRANT_BATCH } from "./downloads.ts";

interface Transfer {
  request: DownloadRequest;
  signal: AbortSignal | undefined;
  finish(): void;
  fail(message: string): void;
}

/** A shell whose transfers end when the test says so, and a server whose grants can be refused. */
function harness(options: { grantSize?: number; refuseGrants?: number; onDisk?: StoredBlob[] } = {}) {
  const transfers: Transfer[] = [];
  const events: string[] = [];
  /** How many transfers the shell had been asked for when each completion was committed. */
  const startedAtCommit: number[] = [];
  let refusals = options.refuseGrants ?? 0;
  const platform = {
    downloadAndStore: (request: DownloadRequest, _progress: unknown, signal?: AbortSignal) =>
      new Promise<DownloadOutcome>((resolve, reject) => {
        const outcome = { blob: blob(request.itemId, request.versionId), thumbnailHandle: request.thumbnailUrl ? "/b/t.thumb.jpg" : null };
        signal?.addEventListener("abort", () => reject(new Error("download cancelled")));
        transfers.push({ request, signal, finish: () => resolve(outcome), fail: (message) => reject(new Error(message)) });
      }),
    resolveUrl: async (stored: { handle: string }) => `asset://${stored.handle}`,
    deleteBlob: vi.fn(async () => undefined),
    listBlobs: async () => options.onDisk ?? [],
  };
  const grant = (artifactId: string): DownloadGrant =>
    ({ url: `https://storage/${artifactId}`, artifactId, filename: "f", mime: "video/mp4", sizeBytes: options.grantSize ?? 5, checksumSha256: "c" });
  const api = {
    getDownloadGrant: vi.fn(async (artifactId: string): Promise<DownloadGrant> => {
      if (refusals > 0) {
        refusals -= 1;
        throw new Error("Could not obtain a download link");
      }
      return grant(artifactId);
    }),
    // A server that refuses singly refuses in a batch too, with the sentence the single request words differently.
    getDownloadGrants: vi.fn(async (artifactIds: readonly string[]) =>
      artifactIds.map((artifactId) => (refusals > 0 ? { artifactId, refused: "That file is not part of the published catalogue." } : grant(artifactId))),
    ),
  };
  const callbacks: DownloadCallbacks = {
    onQueued: (entry) => events.push(`queued ${entry.key} ${entry.totalBytes}`),
    onProgress: (key, phase) => events.push(`${phase} ${key}`),
    onDone: (key, _blob, handle, url) => {
      startedAtCommit.push(transfers.length);
      events.push(`done ${key} ${handle} ${url}`);
    },
    onFailed: (key, message) => events.push(`failed ${key} ${message}`),
  };
  const coordinator = new DownloadCoordinator(platform, api, callbacks);
  return { coordinator, transfers, events, startedAtCommit, api, platform };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const catalogue = (count: number, extra: Parameters<typeof item>[0] = { id: "" }) =>
  manifest(Array.from({ length: count }, (_, i) => item({ ...extra, id: `i${i}`, bytes: 100 + i })));

afterEach(() => vi.useRealTimers());

describe("DownloadCoordinator", () => {
  it("runs at most three transfers and starts the fourth when the first to end has ended", async () => {
    const { coordinator, transfers } = harness();
    const pass = coordinator.sync(catalogue(10), emptyLocalState());
    await settle();
    expect(transfers.map((t) => t.request.itemId)).toEqual(["i0", "i1", "i2"]);
    transfers[1]?.finish();
    await settle();
    expect(transfers.map((t) => t.request.itemId)).toEqual(["i0", "i1", "i2", "i3"]);
    for (let i = 0; i < 10; i += 1) {
      for (const transfer of transfers) transfer.finish();
      await settle();
    }
    expect(await pass).toEqual({ done: 10 });
  });

  it("asks the shell for the next file before committing the one that ended, in the same turn", async () => {
    const { coordinator, transfers, startedAtCommit } = harness();
    const pass = coordinator.sync(catalogue(5), emptyLocalState());
    await settle();
    transfers[0]?.finish();
    await settle();
    transfers[1]?.finish();
    await settle();
    // The last transfers have nothing to start after them.
    for (const transfer of transfers.slice(2)) transfer.finish();
    expect(await pass).toEqual({ done: 5 });
    expect(startedAtCommit).toEqual([4, 5, 5, 5, 5]);
  });

  it("asks for the grants of the transfers ahead together, once each, and singly for those that waited too long", async () => {
    vi.useFakeTimers();
    const { coordinator, transfers, api } = harness();
    const batches = () => api.getDownloadGrants.mock.calls.map(([ids]) => ids.map((id) => id.replace("-v1-file", "")).join(" "));
    void coordinator.sync(catalogue(20), emptyLocalState());
    await vi.advanceTimersByTimeAsync(0);
    expect(transfers.map((t) => t.request.url)).toEqual(["i0", "i1", "i2"].map((id) => `https://storage/${id}-v1-file`));
    expect(batches()).toEqual([Array.from({ length: GRANT_BATCH }, (_, i) => `i${i}`).join(" ")]);

    // Once fewer than six transfers ahead hold grants, the next ones are asked for in one request.
    for (let done = 0; done < 8; done += 1) {
      transfers[done]?.finish();
      await vi.advanceTimersByTimeAsync(0);
    }
    expect(batches()).toEqual([expect.any(String), "i16 i17 i18 i19"]);
    expect(api.getDownloadGrant).not.toHaveBeenCalled();

    await vi.advanceTimersByTimeAsync(EARLY_GRANT_MAX_AGE_MS + 1);
    transfers[8]?.finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(transfers[11]?.request.itemId).toBe("i11");
    expect(api.getDownloadGrant.mock.calls.map(([id]) => id)).toEqual(["i11-v1-file"]);
  });

  it("reports each completion at once with its stored file and the thumbnail's address", async () => {
    const { coordinator, transfers, events } = harness();
    const pass = coordinator.sync(catalogue(1, { id: "", thumbnail: true }), emptyLocalState());
    await settle();
    expect(transfers).toHaveLength(1);
    expect(transfers[0]?.request.thumbnailUrl).toBe("https://storage/i0-v1-thumb");
    transfers[0]?.finish();
    expect(await pass).toEqual({ done: 1 });
    expect(events.at(-1)).toBe("done i0:i0-v1 /b/t.thumb.jpg asset:///b/t.thumb.jpg");
  });

  it("takes a file the shell already verified against the planned checksum instead of fetching it", async () => {
    const stale = { ...blob("i1"), checksumSha256: "1".repeat(64) };
    const { coordinator, transfers, events, api } = harness({ onDisk: [blob("i0"), stale] });
    const pass = coordinator.sync(catalogue(2), emptyLocalState());
    await settle();
    expect(transfers.map((t) => t.request.itemId)).toEqual(["i1"]);
    expect(api.getDownloadGrants.mock.calls).toEqual([[["i1-v1-file"]]]);
    expect(events).toContain("done i0:i0-v1 null null");
    transfers[0]?.finish();
    expect(await pass).toEqual({ done: 2 });
  });

  it("sends the task's size when the grant says 0", async () => {
    const { coordinator, transfers } = harness({ grantSize: 0 });
    void coordinator.sync(catalogue(1), emptyLocalState());
    await settle();
    expect(transfers[0]?.request.totalBytes).toBe(100);
  });

  it("retries a refused grant after 400 and 800 ms and then fails with its message", async () => {
    vi.useFakeTimers();
    const { coordinator, events, api } = harness({ refuseGrants: 3 });
    const pass = coordinator.sync(catalogue(1), emptyLocalState());
    await vi.advanceTimersByTimeAsync(399);
    expect(api.getDownloadGrant).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(api.getDownloadGrant).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(799);
    expect(api.getDownloadGrant).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(await pass).toEqual({ done: 0 });
    expect(api.getDownloadGrant).toHaveBeenCalledTimes(3);
    expect(events.at(-1)).toBe("failed i0:i0-v1 Could not obtain a download link");
    expect(vi.getTimerCount()).toBe(0);
  });

  it("stops the pass on cancelAll: running transfers fail and nothing further starts", async () => {
    const { coordinator, transfers, events } = harness();
    const pass = coordinator.sync(catalogue(6), emptyLocalState());
    await settle();
    coordinator.cancelAll();
    expect(await pass).toEqual({ done: 0 });
    expect(transfers).toHaveLength(3);
    expect(events.filter((event) => event.startsWith("failed"))).toEqual([
      "failed i0:i0-v1 download cancelled",
      "failed i1:i1-v1 download cancelled",
      "failed i2:i2-v1 download cancelled",
    ]);
  });

});
