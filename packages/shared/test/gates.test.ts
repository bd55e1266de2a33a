import { describe, expect, it } from "vitest";
import {
  applyCatalogSync,
  applyStale,
  assessLibraryHealth,
  evaluateBinaryGate,
  evaluateCatalogGate,
  resolvePlayability,
  type DownloadStateValue,
  type LocalVersionState,
} from "../src/index.ts";
import { localState, manifest, manifestItem, MB, ready, stale } from "./factories.ts";

describe("catalogue gate", () => {
  it.each([
    ["a device that never synced", null, 0, 7, false, "no-local-catalog", 7],
    ["a rebuilt workspace with a lower revision", "hash-old", 9, 7, false, "content-changed", 0],
    ["a newer catalogue", "hash-old", 4, 7, false, "content-changed", 3],
    ["equal hashes, different revisions", "hash-remote", 3, 7, true, "up-to-date", 4],
  ])("%s", (_label, localHash, localRevision, revision, synced, reason, behind) => {
    const gate = evaluateCatalogGate(
      manifest([], { revision }),
      localState({}, { catalogContentHash: localHash, catalogRevision: localRevision }),
    );
    expect(gate).toMatchObject({
      synced,
      reason,
      revisionsBehind: behind,
      localContentHash: localHash,
      remoteContentHash: "hash-remote",
      remoteRevision: revision,
    });
  });

  it("speaks to the rep", () => {
    expect(evaluateCatalogGate(manifest([]), localState()).message).toBe(
      "This device has no catalog yet. Syncing the portfolio before you can present.",
    );
    expect(evaluateCatalogGate(manifest([]), localState({}, { catalogContentHash: "x" })).message).toBe(
      "The portfolio has changed. Syncing the latest catalog before you can present.",
    );
  });

  it("recording a sync touches only the catalogue fields", () => {
    const versions = { a: { versionId: "v", state: "ready" as const } };
    const synced = applyCatalogSync(localState(versions, { pinned: ["v"] }), manifest([]), "2026-03-02T00:00:00.000Z");
    expect(synced).toEqual({
      catalogContentHash: "hash-remote",
      catalogRevision: 7,
      versions,
      pinned: ["v"],
      lastSyncAt: "2026-03-02T00:00:00.000Z",
    });
  });
});

describe("playability", () => {
  const item = manifestItem("a");
  const record = (versionId: string, state: DownloadStateValue): LocalVersionState => ({ versionId, state });

  it.each([
    ["no record", undefined, "absent"],
    ["the current version ready", record("a-v2", "ready"), "ready"],
    ["an older version that failed", record("a-v1", "failed"), "stale"],
    ["the current version marked stale", record("a-v2", "stale"), "absent"],
    ["the current version downloading", record("a-v2", "downloading"), "absent"],
  ])("%s", (_label, held, expected) => {
    expect(resolvePlayability(item, localState(held ? { a: held } : {}))).toBe(expected);
  });

  it("an item that is not published is never counted", () => {
    expect(resolvePlayability({ ...item, status: "archived" }, localState({ a: ready(item) }))).toBe("unpublished");
  });
});

describe("library health and the soft gate", () => {
  const [a, b, c] = [manifestItem("c-item", {}, 3 * MB), manifestItem("a-item", {}, MB), manifestItem("b-item", {}, 2 * MB)];

  it("counts by playability and sums what is still to fetch", () => {
    const health = assessLibraryHealth(
      manifest([a!, b!, c!, manifestItem("hidden", { status: "draft" })]),
      localState({ "c-item": stale(a!), "b-item": stale(c!), "a-item": ready(b!) }),
    );
    expect(health).toEqual({
      totalCount: 4,
      ready: 1,
      stale: 2,
      absent: 0,
      playableCount: 3,
      outdatedCount: 2,
      staleItemIds: ["b-item", "c-item"],
      bytesRemaining: 5 * MB,
    });
  });

  it.each([
    ["an empty manifest", [], {}, false, "critical", "No published items are available. An operator needs to publish portfolio items.", 0],
    ["nothing downloaded", [a!, b!], {}, false, "critical", "Nothing has been downloaded to this device yet. Connect once to pull the portfolio.", 0],
    ["one stale, two absent", [a!, b!, c!], { "c-item": stale(a!) }, true, "warn", "1 item outdated · syncing", 1],
    ["two stale", [a!, b!], { "c-item": stale(a!), "a-item": stale(b!) }, true, "warn", "2 items outdated · syncing", 2],
    ["one ready, one absent", [a!, b!], { "c-item": ready(a!) }, true, "info", "1 item not downloaded yet", 0],
    ["everything ready", [a!], { "c-item": ready(a!) }, true, "ok", "Library is fully up to date.", 0],
  ])("%s", (_label, items, versions, canPresent, severity, message, outdatedCount) => {
    const health = assessLibraryHealth(manifest(items), localState(versions));
    expect(evaluateBinaryGate(health)).toEqual({ canPresent, severity, message, outdatedCount });
  });

  it("one stale and two absent leave all three payloads to fetch", () => {
    expect(assessLibraryHealth(manifest([a!, b!, c!]), localState({ "c-item": stale(a!) })).bytesRemaining).toBe(6 * MB);
  });
});

describe("applyStale", () => {
  const held = (state: DownloadStateValue) => localState({ a: { versionId: "v1", state } });

  it.each([
    ["a ready copy, flagged", held("ready"), true, "stale"],
    ["a ready copy, not flagged", held("ready"), false, "ready"],
    ["a stale copy, flag cleared", held("stale"), false, "stale"],
    ["an absent copy, flagged", held("absent"), true, "absent"],
  ])("%s", (_label, local, flag, state) => {
    expect(applyStale(local, "a", flag).versions.a?.state).toBe(state);
  });

  it("returns the very same state when there is no record", () => {
    const local = held("ready");
    expect(applyStale(local, "other", true)).toBe(local);
  });
});
