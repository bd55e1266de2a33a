import { emptyLocalState } from "@orvane/shared";
import { describe, expect, it } from "vitest";
import { blob, item, manifest } from "../testing/fixtures.ts";
import { parseRecord, serializeRecord, type PersistedState } from "./persisted.ts";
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

const read = (text: string | null) => {
  const reading = parseRecord(text);
  if (!reading.ok) throw new Error(`the record was refused: ${reading.reason}`);
  return reading.record;
};

/** The written record with one part broken the way a damaged or foreign file would be. */
const withRecord = (change: (record: PersistedState) => void): string => {
  const record = JSON.parse(written) as PersistedState;
  change(record);
  return JSON.stringify(record);
};

describe("the persisted record", () => {
  it("writes its keys in order and reads back what it wrote", () => {
    expect(Object.keys(JSON.parse(written))).toEqual(["version", "local", "blobs", "manifest", "accounts"]);
    expect(read(written)).toEqual({ local, blobs: { a: blob("a") }, manifest: catalogue, accounts: { "u-riley": riley }, unclaimed: null, keys: {} });
  });

  it("keeps the rep's keys, an action turned off included, and drops what this version cannot use", () => {
    const keys = { toggleBlank: ["Period"], stepBack: [] };
    const withKeys = JSON.parse(serializeRecord({ local, blobs: {}, manifest: null, accounts: {}, keys })) as Record<string, unknown>;
    expect(read(JSON.stringify(withKeys)).keys).toEqual(keys);
    const foreign = { ...withKeys, keys: { ...keys, stepForward: ["Hyper+X", "Space"], zoomIn: ["Z"], leaveFullscreen: ["Q"] } };
    expect(read(JSON.stringify(foreign)).keys).toEqual({ ...keys, stepForward: ["Space"] });
  });

  it("keeps a person's meetings, and reads a record written before meetings were kept as one without any", () => {
    const meeting = {
      startedAt: "2026-03-01T09:00:00.000Z",
      endedAt: "2026-03-01T09:40:00.000Z",
      entries: [{ position: 0, itemId: "a", title: "Harbour deck", kind: "deck" as const, shownMs: 65_000, budgetMs: 60_000, pages: [{ page: 2, shownMs: 65_000, budgetMs: 30_000 }] }],
    };
    const withMeetings = serializeRecord({ local, blobs: {}, manifest: null, accounts: { "u-riley": { ...riley, meetings: [meeting] } } });
    expect(read(withMeetings).accounts["u-riley"]?.meetings).toEqual([meeting]);
    expect(read(written).accounts["u-riley"]).toEqual(riley);
  });

  it("reads no record as an empty one", () => {
    expect(read(null)).toEqual(nothing);
  });

  it.each([
    ["text that is not JSON", "{not json", "it is not JSON"],
    ["a bare value", "42", "it is not a JSON object"],
    ["a record without a version", withRecord((record) => Reflect.deleteProperty(record, "version")), "it names no version"],
    ["a later version", written.replace('"version":2', '"version":3'), "a newer build wrote it (version 3; this build reads up to 2)"],
    ["a stored file without its handle", withRecord((record) => Reflect.deleteProperty(record.blobs.a!, "handle")), "blobs.a.handle"],
    ["a version record in a state no build writes", withRecord((record) => Object.assign(record.local.versions.a!, { state: "half" })), "local.versions.a.state"],
    ["a kept catalogue whose item has no kind", withRecord((record) => Reflect.deleteProperty(record.manifest!.items[0]!, "kind")), "manifest.items.0.kind"],
    ["a viewing with a rating of 5", withRecord((record) => Object.assign(record.accounts["u-riley"]!.telemetry.pending[0]!, { repRating: 5 })), "accounts.u-riley.telemetry.pending.0.repRating"],
    [
      "a meeting whose entry was shown for less than no time",
      withRecord((record) => Object.assign(record.accounts["u-riley"]!, { meetings: [{ startedAt: "", endedAt: "", entries: [{ position: 0, itemId: "a", title: "", kind: null, shownMs: -1, budgetMs: 0, pages: [] }] }] })),
      "accounts.u-riley.meetings.0.entries.0.shownMs",
    ],
  ])("refuses %s whole, saying why", (_name, text, reason) => {
    const reading = parseRecord(text);
    expect(reading.ok).toBe(false);
    expect(reading.ok ? null : reading.reason).toContain(reason);
  });

  it("upgrades a record of the first version, keeping the laptop's library and setting the person's part aside for its owner", () => {
    expect(read(firstVersion)).toEqual({ local, blobs: { a: blob("a") }, manifest: null, accounts: {}, unclaimed: riley, keys: {} });
    const { planned: _planned, local: _local, ...partial } = JSON.parse(firstVersion) as Record<string, unknown>;
    expect(read(JSON.stringify(partial))).toMatchObject({ local: emptyLocalState(), blobs: { a: blob("a") }, unclaimed: { planned: [], telemetry: riley.telemetry } });
  });

  it("keeps the person's part that nobody claimed yet across a write", () => {
    const kept = serializeRecord({ ...read(firstVersion) });
    expect(read(kept).unclaimed).toEqual(riley);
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
