import { emptyLocalState } from "@orvane/shared";
import { describe, expect, it } from "vitest";
import { blob, item, manifest } from "../testing/fixtures.ts";
import { parseRecord, serializeRecord } from "./persisted.ts";
import { passwordChangedNotice } from "./session.ts";

const local = { ...emptyLocalState(), catalogRevision: 4, versions: { a: { versionId: "a-v1", state: "ready" as const } } };
const event = {
  deviceId: "", itemId: "a", versionId: null, runOfShowId: null,
  startedAt: "2026-03-01T09:30:00.000Z", endedAt: "2026-03-01T09:31:00.000Z", dwellMs: 60_000, repRating: null,
};
const catalogue = manifest([item({ id: "a" })], { revision: 4 });
const riley = { planned: ["a"], telemetry: { pending: [event], droppedCount: 2 } };
const written = serializeRecord({ local, blobs: { a: blob("a") }, manifest: catalogue, accounts: { "u-riley": riley } });
const nothing = { local: emptyLocalState(), blobs: {}, manifest: null, accounts: {}, unclaimed: null, keys: {} };

/** What the laptop-wide record of the first version looked like. */
const firstVersion = JSON.stringify({ version: 1, local, blobs: { a: blob("a") }, planned: ["a"], telemetry: riley.telemetry });

describe("the persisted record", () => {
  it("writes its keys in order and reads back what it wrote", () => {
    expect(Object.keys(JSON.parse(written))).toEqual(["version", "local", "blobs", "manifest", "accounts"]);
    expect(parseRecord(written)).toEqual({ local, blobs: { a: blob("a") }, manifest: catalogue, accounts: { "u-riley": riley }, unclaimed: null, keys: {} });
  });

  it("keeps the rep's keys, an action turned off included, and drops what this version cannot use", () => {
    const keys = { toggleBlank: ["Period"], stepBack: [] };
    const withKeys = JSON.parse(serializeRecord({ local, blobs: {}, manifest: null, accounts: {}, keys })) as Record<string, unknown>;
    expect(parseRecord(JSON.stringify(withKeys)).keys).toEqual(keys);
    const foreign = { ...withKeys, keys: { ...keys, stepForward: ["Hyper+X", "Space"], zoomIn: ["Z"], leaveFullscreen: ["Q"] } };
    expect(parseRecord(JSON.stringify(foreign)).keys).toEqual({ ...keys, stepForward: ["Space"] });
  });

  it.each([
    ["no record", null],
    ["text that is not JSON", "{not json"],
    ["a later version", written.replace('"version":2', '"version":3')],
    ["a bare value", "42"],
  ])("restores nothing from %s", (_name, text) => {
    expect(parseRecord(text)).toEqual(nothing);
  });

  it("upgrades a record of the first version, keeping the laptop's library and setting the person's part aside for its owner", () => {
    expect(parseRecord(firstVersion)).toEqual({ local, blobs: { a: blob("a") }, manifest: null, accounts: {}, unclaimed: riley, keys: {} });
    const { planned: _planned, ...withoutPlan } = JSON.parse(firstVersion) as Record<string, unknown>;
    expect(parseRecord(JSON.stringify(withoutPlan))).toMatchObject({ local, unclaimed: { planned: [], telemetry: riley.telemetry } });
  });

  it("keeps the person's part that nobody claimed yet across a write", () => {
    const kept = serializeRecord({ ...parseRecord(firstVersion) });
    expect(parseRecord(kept).unclaimed).toEqual(riley);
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
