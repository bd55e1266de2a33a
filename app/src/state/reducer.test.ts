import { describe, expect, it } from "vitest";
import type { Action } from "./actions.ts";
import { moveTo, moveWithin } from "./lists.ts";
import { SERVER_UNREACHABLE } from "../api/client.ts";
import { REFRESH_UNREACHABLE, lastReachedPhrase, selectServerOutage } from "./connection.ts";
import { reducer } from "./reducer.ts";
import type { AppState, DownloadEntry } from "./state.ts";
import { initialState, mirrorKey } from "./state.ts";
import { blob, item, manifest } from "./testing/fixtures.ts";

const user = { id: "u1", name: "Rana", email: "rana@example.com", role: "rep" as const, mustChangePassword: true };
const device = { id: "d1", name: "Laptop", platform: "windows" };

function entry(key: string, extra: Partial<DownloadEntry> = {}): DownloadEntry {
  return { key, itemId: key.split(":")[0] ?? key, title: key, phase: "queued", bytesDone: 0, totalBytes: 100, ...extra };
}

function run(state: AppState, ...actions: Action[]): AppState {
  return actions.reduce(reducer, state);
}

function presenting(queue: string[], index = 0): AppState {
  return reducer(initialState(), { type: "present-start", queue, index, stageUrl: "asset://a", nowMs: 1000 });
}

describe("reducer", () => {
  it("signed-out resets the person but keeps the laptop's records and the message", () => {
    const busy = run(
      initialState(),
      { type: "record-restored", local: { ...initialState().local, catalogRevision: 3 }, blobs: { a: blob("a") } },
      { type: "signed-in", user, device, manifest: manifest([item({ id: "a" })]) },
      { type: "plan-set", itemIds: ["a"] },
      { type: "thumbnail", key: "a:thumb", url: "blob:a" },
      { type: "mirrored", key: "k" },
      { type: "download-queued", entry: entry("b:v1") },
      { type: "sync-ended" },
      { type: "sync-started" },
      { type: "select-item", itemId: "a" },
      { type: "keys-changed", overrides: { toggleBlank: ["Period"] } },
    );
    const out = reducer(busy, { type: "signed-out", error: "Wrong password" });
    expect(out).toEqual({
      ...initialState(),
      status: "signed-out",
      error: "Wrong password",
      local: busy.local,
      blobs: busy.blobs,
      thumbnails: busy.thumbnails,
      keyOverrides: busy.keyOverrides,
    });
    expect(out.local).toBe(busy.local);
    expect(out.blobs).toBe(busy.blobs);
    expect(out.thumbnails).toBe(busy.thumbnails);
  });

  it("pending-password holds the account without a catalogue; password-set lifts the flag", () => {
    const signedIn = reducer(initialState(), { type: "signed-in", user, device, manifest: manifest([]) });
    const pending = reducer(signedIn, { type: "pending-password", user, device });
    expect(pending).toMatchObject({ status: "ready", manifest: null, user });
    expect(reducer(pending, { type: "password-set" }).user?.mustChangePassword).toBe(false);
    const nobody = initialState();
    expect(reducer(nobody, { type: "password-set" })).toBe(nobody);
  });

  it.each<[string, Action]>([
    ["progress for a key never queued", { type: "download-progress", key: "x:1", phase: "downloading", bytesDone: 5, totalBytes: 10 }],
    ["failure for a key never queued", { type: "download-failed", key: "x:1", error: "boom" }],
    ["a cover already held", { type: "thumbnail", key: "a:thumb", url: "blob:a" }],
    ["password-set with nobody signed in", { type: "password-set" }],
    ["an action it does not know", { type: "no-such-action" } as unknown as Action],
  ])("returns the identical state for %s", (_name, action) => {
    const state = reducer(initialState(), { type: "thumbnail", key: "a:thumb", url: "blob:a" });
    expect(reducer(state, action)).toBe(state);
  });

  it("follows a transfer from queued to failed, re-queues it, and lets it complete", () => {
    const queued = reducer(initialState(), { type: "download-queued", entry: entry("a:v1", { totalBytes: 110 }) });
    const moving = reducer(queued, { type: "download-progress", key: "a:v1", phase: "downloading", bytesDone: 40, totalBytes: 100 });
    expect(moving.downloads["a:v1"]).toMatchObject({ phase: "downloading", bytesDone: 40, totalBytes: 100 });
    const failed = reducer(moving, { type: "download-failed", key: "a:v1", error: "checksum mismatch" });
    expect(failed.downloads["a:v1"]).toMatchObject({ phase: "failed", error: "checksum mismatch" });
    const again = reducer(failed, { type: "download-queued", entry: entry("a:v1") });
    expect(again.downloads["a:v1"]).toEqual(entry("a:v1"));
    const done = reducer(again, {
      type: "download-done",
      finished: [{ key: "a:v1", blob: blob("a"), thumbnailHandle: "/blobs/a-thumb.jpg", thumbnailUrl: "asset://thumb" }],
    });
    expect(done.downloads).toEqual({});
    expect(done.blobs).toEqual({ a: blob("a") });
    expect(done.thumbnails).toEqual({ "/blobs/a-thumb.jpg": "asset://thumb" });
  });

  it.each([
    ["a handle without an address", "/blobs/a-thumb.jpg", null],
    ["an address without a handle", null, "asset://thumb"],
  ])("records no cover for %s", (_name, thumbnailHandle, thumbnailUrl) => {
    const done = reducer(initialState(), { type: "download-done", finished: [{ key: "a:v1", blob: blob("a"), thumbnailHandle, thumbnailUrl }] });
    expect(done.thumbnails).toEqual({});
    expect(done.blobs.a).toEqual(blob("a"));
  });

  it("writes the ready record of a finished transfer with its stored file", () => {
    const done = reducer(initialState(), { type: "download-done", finished: [{ key: "a:a-v1", blob: blob("a"), thumbnailHandle: null, thumbnailUrl: null }] });
    expect(done.local.versions.a).toEqual({ versionId: "a-v1", state: "ready", path: blob("a").handle, verifiedAt: blob("a").verifiedAt });
  });

  it("takes the gone items' files, covers and run-of-show places away with the catalogue that removed them", () => {
    const held = run(
      initialState(),
      { type: "record-restored", local: initialState().local, blobs: { a: blob("a"), b: blob("b") } },
      { type: "thumbnail", key: "a:thumb", url: "blob:a" },
      { type: "thumbnail", key: "b:thumb", url: "blob:b" },
      { type: "plan-set", itemIds: ["b", "a"] },
    );
    const catalogue = manifest([item({ id: "b" })]);
    const local = { ...initialState().local, catalogRevision: 2 };
    const out = reducer(held, { type: "catalogue-applied", manifest: catalogue, local, goneItemIds: ["a"] });
    expect(out).toMatchObject({ manifest: catalogue, local, blobs: { b: blob("b") }, thumbnails: { "b:thumb": "blob:b" }, planned: ["b"] });
    expect(Object.keys(out.blobs)).toEqual(["b"]);
    const unchanged = reducer(held, { type: "catalogue-applied", manifest: catalogue, local, goneItemIds: [] });
    expect([unchanged.blobs, unchanged.thumbnails, unchanged.planned]).toEqual([held.blobs, held.thumbnails, held.planned]);
  });

  it("forgets an evicted copy's stored file and record, and nothing else", () => {
    const ready = (id: string) => ({ versionId: `${id}-v1`, state: "ready" as const });
    const held = reducer(initialState(), {
      type: "record-restored",
      local: { ...initialState().local, versions: { a: ready("a"), b: ready("b") } },
      blobs: { a: blob("a"), b: blob("b") },
    });
    const out = reducer(held, { type: "copy-evicted", itemId: "a" });
    expect(out.blobs).toEqual({ b: blob("b") });
    expect(out.local.versions).toEqual({ b: ready("b") });
    expect(reducer(out, { type: "copy-evicted", itemId: "a" })).toBe(out);
  });

  it("counts the passes that ended, and keeps the count while the next one runs", () => {
    const counted = run(initialState(), { type: "sync-started" }, { type: "sync-ended" }, { type: "sync-started" }, { type: "sync-ended" });
    expect(counted.sync).toEqual({ running: false, passes: 2 });
    expect(reducer(counted, { type: "sync-started" }).sync).toEqual({ running: true, passes: 2 });
  });

  it.each([
    ["past the end lands on the last entry", ["a", "b", "c"], 9, 2],
    ["below zero lands on the first", ["a", "b", "c"], -3, 0],
    ["on an empty queue lands on 0", [], 4, 0],
  ])("present-goto %s", (_name, queue, index, expected) => {
    const state = reducer(presenting(queue), { type: "present-deck-page", page: 7 });
    const out = reducer(state, { type: "present-goto", index, stageUrl: "asset://b", nowMs: 2000 });
    expect(out.presenting).toMatchObject({ index: expected, deckPage: 1, active: true, startedAtMs: 1000 });
    expect(out.stageUrl).toBe("asset://b");
  });

  it.each([
    [0, 1],
    [-4, 1],
    [14, 14],
  ])("present-deck-page %i sets page %i", (page, expected) => {
    expect(reducer(presenting(["a"]), { type: "present-deck-page", page }).presenting.deckPage).toBe(expected);
  });

  it("puts the next entry up unblanked, and after Stop starts presenting again from the kept queue", () => {
    const blanked = reducer(presenting(["a", "b", "c"]), { type: "present-blank", blank: true });
    const moved = reducer(blanked, { type: "present-goto", index: 1, stageUrl: "asset://b", nowMs: 5000 });
    expect(moved.presenting).toMatchObject({ active: true, index: 1, blank: false, startedAtMs: 1000 });
    const stopped = reducer(moved, { type: "present-stop" });
    const resumed = reducer(stopped, { type: "present-goto", index: 2, stageUrl: "asset://c", nowMs: 9000 });
    expect(resumed.presenting).toEqual({ active: true, index: 2, queue: ["a", "b", "c"], blank: false, startedAtMs: 9000, elapsedMs: 0, deckPage: 1, link: null });
    expect(resumed.stageUrl).toBe("asset://c");
  });

  it("replaces the queue when another list is presented while presenting, and the clock runs on", () => {
    const running = run(presenting(["a", "b"]), { type: "present-blank", blank: true }, { type: "present-deck-page", page: 4 });
    const out = reducer(running, { type: "present-start", queue: ["x", "y"], index: 1, stageUrl: "asset://y", nowMs: 7000 });
    expect(out.presenting).toEqual({ active: true, index: 1, queue: ["x", "y"], blank: false, startedAtMs: 1000, elapsedMs: 6000, deckPage: 1, link: null });
  });

  it("starts, ticks, blanks and stops a presentation keeping where it was", () => {
    const started = run(presenting(["a", "b"], 1), { type: "present-blank", blank: true }, { type: "tick", nowMs: 4500 });
    expect(started.presenting).toEqual({
      active: true, index: 1, queue: ["a", "b"], blank: true, startedAtMs: 1000, elapsedMs: 3500, deckPage: 1, link: null,
    });
    const stopped = reducer(started, { type: "present-stop" });
    expect(stopped.stageUrl).toBeNull();
    expect(stopped.presenting).toEqual({ ...started.presenting, active: false, blank: false });
    expect(reducer(initialState(), { type: "tick", nowMs: 99_000 }).presenting.elapsedMs).toBe(0);
  });

  it("copies the plan it is given", () => {
    const ids = ["a", "b"];
    const out = reducer(initialState(), { type: "plan-set", itemIds: ids });
    ids.push("c");
    expect(out.planned).toEqual(["a", "b"]);
  });
});

describe("mirrorKey", () => {
  it.each([
    ["u1", "d1", "h", "u1:d1:h"],
    [null, null, "h", "nobody:no-device:h"],
  ])("joins %s, %s and %s", (userId, deviceId, hash, expected) => {
    expect(mirrorKey(userId, deviceId, hash)).toBe(expected);
  });
});

describe("list moves", () => {
  const list = ["a", "b", "c", "d"];
  it.each([
    [0, -1, list],
    [3, 1, list],
    [-1, 1, list],
    [1, 1, ["a", "c", "b", "d"]],
    [2, -2, ["c", "a", "b", "d"]],
  ])("moveWithin(%i, %i)", (index, delta, expected) => {
    const out = moveWithin(list, index, delta);
    expect(out).toEqual(expected);
    expect(out).not.toBe(list);
  });

  it.each([
    [0, 99, ["b", "c", "d", "a"]],
    [3, -5, ["d", "a", "b", "c"]],
    [1, 1, list],
    [7, 0, list],
    [1, 2, ["a", "c", "b", "d"]],
  ])("moveTo(%i, %i)", (from, to, expected) => {
    expect(moveTo(list, from, to)).toEqual(expected);
  });
});

describe("the connection to the server", () => {
  const offline = (state: AppState = initialState()): AppState => reducer(state, { type: "server-unreachable" });
  const withMessages = (error: string | null, notice: string | null): AppState => ({ ...offline(), error, notice });

  it("records an outage once and keeps when the server last answered", () => {
    const answered = reducer(initialState(), { type: "server-answered", nowMs: 5_000 });
    const out = offline(answered);
    expect(out.connection).toEqual({ reachable: false, lastAnsweredAtMs: 5_000 });
    expect(offline(out)).toBe(out);
  });

  it.each([
    ["a sync that found no server", SERVER_UNREACHABLE, null, null, null],
    ["a refresh that found no server", null, REFRESH_UNREACHABLE, null, null],
    ["messages about something else", "Could not delete the local copy", "Added “Retail”.", "Could not delete the local copy", "Added “Retail”."],
  ])("when the server answers again clears %s", (_name, error, notice, errorAfter, noticeAfter) => {
    const out = reducer(withMessages(error, notice), { type: "server-answered", nowMs: 9_000 });
    expect(out).toMatchObject({ error: errorAfter, notice: noticeAfter, connection: { reachable: true, lastAnsweredAtMs: 9_000 } });
  });

  it("lets the automatic pass run again once the server answers after an outage, and only then", () => {
    const mirrored = reducer(initialState(), { type: "mirrored", key: "user:device:hash" });
    expect(reducer(offline(mirrored), { type: "server-answered", nowMs: 9_000 }).mirroredKey).toBeNull();
    expect(reducer(mirrored, { type: "server-answered", nowMs: 9_000 }).mirroredKey).toBe("user:device:hash");
  });

  it("leaves a connection sentence alone while the server was not known to be out of reach", () => {
    const state = { ...initialState(), error: SERVER_UNREACHABLE };
    expect(reducer(state, { type: "server-answered", nowMs: 1 }).error).toBe(SERVER_UNREACHABLE);
  });

  it("survives a sign-out: the outage belongs to the laptop", () => {
    const out = reducer(offline(), { type: "signed-out", error: SERVER_UNREACHABLE });
    expect(out.connection.reachable).toBe(false);
  });

  const minute = 60_000;
  it.each<[string, number | null, string | null, string | null]>([
    ["answered in this window", 10 * minute, null, "last reached 5m ago"],
    ["answered before the last catalogue", 2 * minute, new Date(8 * minute).toISOString(), "last reached 7m ago"],
    ["known only from the last catalogue of an earlier launch", null, new Date(15 * minute - 3 * 60 * minute).toISOString(), "last reached 3h ago"],
    ["never reached", null, null, "not reached from this laptop yet"],
  ])("names when the server was last reached: %s", (_name, answeredAtMs, lastSyncAt, phrase) => {
    const base = offline({ ...initialState(), connection: { reachable: true, lastAnsweredAtMs: answeredAtMs } });
    const state = { ...base, local: { ...base.local, lastSyncAt } };
    const outage = selectServerOutage(state);
    expect(outage && lastReachedPhrase(outage, 15 * minute)).toBe(phrase);
  });

  it.each([null, true])("reports no outage while reachable is %s", (reachable) => {
    expect(selectServerOutage({ ...initialState(), connection: { reachable, lastAnsweredAtMs: null } })).toBeNull();
  });
});
