import { emptyLocalState } from "@orvane/shared";
import { describe, expect, it } from "vitest";
import { blob } from "../testing/fixtures.ts";
import { parseRecord, serializeRecord } from "./persisted.ts";
import { passwordChangedNotice } from "./session.ts";

const local = { ...emptyLocalState(), catalogRevision: 4, versions: { a: { versionId: "a-v1", state: "ready" as const } } };
const event = {
  deviceId: "", itemId: "a", versionId: null, runOfShowId: null,
  startedAt: "2026-03-01T09:30:00.000Z", endedAt: "2026-03-01T09:31:00.000Z", dwellMs: 60_000, repRating: null,
};
const written = serializeRecord({ local, blobs: { a: blob("a") }, planned: ["a"], telemetry: { pending: [event], droppedCount: 2 } });
const nothing = { local: emptyLocalState(), blobs: {}, planned: [], telemetry: null };

describe("the persisted record", () => {
  it("writes its keys in order and reads back what it wrote", () => {
    expect(Object.keys(JSON.parse(written))).toEqual(["version", "local", "blobs", "planned", "telemetry"]);
    expect(parseRecord(written)).toEqual({ local, blobs: { a: blob("a") }, planned: ["a"], telemetry: { pending: [event], droppedCount: 2 } });
  });

  it.each([
    ["no record", null],
    ["text that is not JSON", "{not json"],
    ["another version", written.replace('"version":1', '"version":2')],
    ["a bare value", "42"],
  ])("restores nothing from %s", (_name, text) => {
    expect(parseRecord(text)).toEqual(nothing);
  });

  it("restores the library and an empty run of show from a record without one", () => {
    const { planned: _planned, ...older } = JSON.parse(written) as Record<string, unknown>;
    expect(parseRecord(JSON.stringify(older))).toMatchObject({ local, planned: [], blobs: { a: blob("a") } });
  });
});

describe("the password-changed notice", () => {
  it.each([
    [0, "Password changed. This device stays signed in."],
    [1, "Password changed. 1 other device was signed out; this one stays signed in."],
    [2, "Password changed. 2 other devices were signed out; this one stays signed in."],
  ])("after %i other devices were signed out", (n, expected) => {
    expect(passwordChangedNotice(n)).toBe(expected);
  });
});
