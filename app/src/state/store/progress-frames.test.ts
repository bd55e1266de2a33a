import type { DownloadOutcome } from "@orvane/shared";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Action } from "../actions.ts";
import { MemoryPlatform } from "../testing/memory-platform.ts";
import { blob, item, manifest } from "../testing/fixtures.ts";
import { createPresenterStore, type PresenterStore } from "./index.ts";
import { ProgressFrames, type ProgressReport } from "./progress-frames.ts";
import type { DownloadEntry } from "../state.ts";

const stores: PresenterStore[] = [];
afterEach(() => {
  for (const store of stores.splice(0)) store.dispose();
});

async function until(condition: () => boolean, what: string): Promise<void> {
  const deadline = Date.now() + 5_000;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

describe("download progress", () => {
  it("reaches the state once per transfer and interval, with the latest figures, however many chunks the shell reports", async () => {
    const platform = new MemoryPlatform();
    const store = createPresenterStore({ platform, baseUrl: "http://127.0.0.1:9" });
    stores.push(store);
    await store.booted;
    const catalogue = manifest([item({ id: "a" }), item({ id: "b" })]);
    vi.spyOn(store.core.api, "getManifest").mockResolvedValue(catalogue);
    vi.spyOn(store.core.api, "getDownloadGrant").mockImplementation(async (artifactId) => ({
      url: `https://storage/${artifactId}`, artifactId, filename: "f.mp4", mime: "video/mp4", sizeBytes: 1000, checksumSha256: "0".repeat(64),
    }));
    let release = (): void => undefined;
    const released = new Promise<void>((resolve) => (release = resolve));
    vi.spyOn(platform, "downloadAndStore").mockImplementation(async (request, onProgress): Promise<DownloadOutcome> => {
      for (let bytesDone = 20; bytesDone <= 1000; bytesDone += 20) onProgress({ phase: "downloading", bytesDone, totalBytes: 1000 });
      await released;
      return { blob: blob(request.itemId), thumbnailHandle: null };
    });
    const progress: Action[] = [];
    const dispatch = store.core.dispatch.bind(store.core);
    vi.spyOn(store.core, "dispatch").mockImplementation((action) => {
      if (action.type === "download-progress") progress.push(action);
      dispatch(action);
    });

    const user = { id: "u", name: "Rep", email: "rep@example.test", role: "rep" as const, mustChangePassword: false };
    const device = { id: "d", name: "Laptop", platform: "windows" };
    store.core.dispatch({ type: "signed-in", user, device, manifest: catalogue });
    await until(() => store.state.downloads["b:b-v1"]?.bytesDone === 1000, "the reports of both transfers");
    expect(store.state.downloads["a:a-v1"]).toMatchObject({ phase: "downloading", bytesDone: 1000 });
    release();
    await until(() => Object.keys(store.state.downloads).length === 0, "both transfers to end");

    expect(progress).toEqual([
      { type: "download-progress", key: "a:a-v1", phase: "downloading", bytesDone: 1000, totalBytes: 1000 },
      { type: "download-progress", key: "b:b-v1", phase: "downloading", bytesDone: 1000, totalBytes: 1000 },
    ]);
  });

  it("changes the state once per batch, not per file, for a mirror of files that each end within a frame", async () => {
    const platform = new MemoryPlatform();
    const store = createPresenterStore({ platform, baseUrl: "http://127.0.0.1:9" });
    stores.push(store);
    await store.booted;
    const catalogue = manifest(["a", "b", "c", "d", "e", "f"].map((id) => item({ id })));
    vi.spyOn(store.core.api, "getManifest").mockResolvedValue(catalogue);
    vi.spyOn(store.core.api, "getDownloadGrants").mockImplementation(async (artifactIds) =>
      artifactIds.map((artifactId) => ({ url: `https://storage/${artifactId}`, artifactId, filename: "f.mp4", mime: "video/mp4", sizeBytes: 10, checksumSha256: "0".repeat(64) })),
    );
    vi.spyOn(platform, "downloadAndStore").mockImplementation(async (request): Promise<DownloadOutcome> => ({ blob: blob(request.itemId), thumbnailHandle: null }));
    const kinds: Action["type"][] = [];
    const dispatch = store.core.dispatch.bind(store.core);
    vi.spyOn(store.core, "dispatch").mockImplementation((action) => {
      kinds.push(action.type);
      dispatch(action);
    });

    const user = { id: "u", name: "Rep", email: "rep@example.test", role: "rep" as const, mustChangePassword: false };
    const device = { id: "d", name: "Laptop", platform: "windows" };
    store.core.dispatch({ type: "signed-in", user, device, manifest: catalogue });
    await until(() => Object.values(store.state.local.versions).filter((version) => version.state === "ready").length === 6, "every file ready");

    expect(kinds.filter((kind) => kind === "download-queued" || kind === "download-progress")).toEqual([]);
    expect(kinds.filter((kind) => kind === "download-done").length).toBeLessThan(6);
  });
});

describe("progress frames", () => {
  it("hands on transfers that outlive a frame, and a failure at once whatever its age", () => {
    const frames: (() => void)[] = [];
    const handed: string[] = [];
    const progress = new ProgressFrames(
      { enter: (entry) => handed.push(`enter ${entry.key}`), report: (report) => handed.push(`report ${report.key} ${report.bytesDone}`) },
      (work) => frames.push(work),
    );
    const entry = (key: string): DownloadEntry => ({ key, itemId: key, title: key, phase: "queued", bytesDone: 0, totalBytes: 100 });
    const report = (key: string, bytesDone: number): ProgressReport => ({ key, phase: "downloading", bytesDone, totalBytes: 100 });

    progress.start(entry("done"));
    progress.report(report("done", 100));
    progress.start(entry("failed"));
    progress.start(entry("long"));
    progress.report(report("long", 10));
    progress.report(report("long", 40));
    progress.forget("done");
    progress.enterNow("failed");
    expect(handed).toEqual(["enter failed"]);

    frames.shift()!();
    expect(handed).toEqual(["enter failed", "enter long", "report long 40"]);
    // An entry already in the state is not entered again when its transfer fails.
    progress.enterNow("long");
    expect(handed).toHaveLength(3);
  });
});
