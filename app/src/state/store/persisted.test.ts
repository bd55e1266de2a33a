import { emptyLocalState } from "@orvane/shared";
import { describe, expect, it } from "vitest";
import { storedRecord } from "../../platform/record-parts.ts";
import type { RecordPartTexts } from "../../platform/types.ts";
import { blob, item, manifest } from "../testing/fixtures.ts";
import { readRecord, recordParts, type RecordContents } from "./persisted.ts";
import { passwordChangedNotice } from "./session.ts";

const local = { ...emptyLocalState(), catalogRevision: 4, versions: { a: { versionId: "a-v1", state: "ready" as const } } };
const event = {
  deviceId: "", itemId: "a", versionId: null, runOfShowId: null,
  startedAt: "2026-03-01T09:30:00.000Z", endedAt: "2026-03-01T09:31:00.000Z", dwellMs: 60_000, repRating: null,
};
const catalogue = manifest([item({ id: "a" })], { revision: 4 });
const riley = { planned: ["a"], telemetry: { pending: [event], droppedCount: 2 } };
const contents: RecordContents = { local, blobs: { a: blob("a") }, manifest: catalogue, manifestAccountId: "u-riley", accounts: { "u-riley": riley } };
const written = recordParts(contents);
const restored = { ...contents, unclaimed: null, keys: {}, inParts: true };
const nothing = { local: emptyLocalState(), blobs: {}, manifest: null, manifestAccountId: null, accounts: {}, unclaimed: null, keys: {}, inParts: false };

/** What the laptop-wide record of the first version looked like. */
const firstVersion = JSON.stringify({ version: 1, local, blobs: { a: blob("a") }, planned: ["a"], telemetry: riley.telemetry });
/** The single record the last build before the parts wrote. */
const secondVersion = JSON.stringify({ version: 2, local, blobs: { a: blob("a") }, manifest: catalogue, accounts: { "u-riley": riley } });

/** The parts as the shell hands them back, after the single record of an earlier build, if any. */
const stored = (parts: RecordPartTexts, single: string | null = null) => storedRecord(parts, single);
const noParts = { catalogue: null, library: null, accounts: null };

const read = (parts: RecordPartTexts, single: string | null = null) => {
  const reading = readRecord(stored(parts, single));
  if (!reading.ok) throw new Error(`the record was refused: ${reading.reason}`);
  return reading.record;
};

interface Parts {
  catalogue: { manifest: { items: object[] } };
  library: { local: { versions: Record<string, object> }; blobs: Record<string, object> };
  accounts: { accounts: Record<string, { telemetry: { pending: object[] } }> };
}

/** The written parts with one broken the way a damaged or foreign part would be. */
const withParts = (change: (parts: Parts) => void): RecordPartTexts => {
  const parts = { catalogue: JSON.parse(written.catalogue!), library: JSON.parse(written.library!), accounts: JSON.parse(written.accounts!) } as Parts;
  change(parts);
  return { catalogue: JSON.stringify(parts.catalogue), library: JSON.stringify(parts.library), accounts: JSON.stringify(parts.accounts) };
};

describe("the persisted record", () => {
  it("writes each part with its keys in order and reads back what it wrote", () => {
    expect(Object.keys(JSON.parse(written.catalogue!))).toEqual(["version", "manifest", "accountId"]);
    expect(Object.keys(JSON.parse(written.library!))).toEqual(["version", "local", "blobs"]);
    expect(Object.keys(JSON.parse(written.accounts!))).toEqual(["version", "accounts"]);
    expect(read(written)).toEqual(restored);
  });

  it("takes parts that keep the rule as the shell handed them, without a copy", () => {
    const handed = stored(written);
    const reading = readRecord(handed);
    expect(reading.ok && reading.record.manifest).toBe((handed.catalogue as { manifest: unknown }).manifest);
    expect(reading.ok && reading.record.blobs).toBe((handed.library as { blobs: unknown }).blobs);
  });

  it("keeps the rep's keys, an action turned off included, and drops what this version cannot use", () => {
    const keys = { toggleBlank: ["Period"], stepBack: [] };
    const withKeys = recordParts({ ...contents, keys });
    expect(read(withKeys).keys).toEqual(keys);
    const accounts = JSON.parse(withKeys.accounts!) as Record<string, unknown>;
    const foreign = { ...accounts, keys: { ...keys, stepForward: ["Hyper+X", "Space"], zoomIn: ["Z"], leaveFullscreen: ["Q"] } };
    expect(read({ ...withKeys, accounts: JSON.stringify(foreign) }).keys).toEqual({ ...keys, stepForward: ["Space"] });
  });

  it("keeps a person's meetings, and reads a record written before meetings were kept as one without any", () => {
    const meeting = {
      startedAt: "2026-03-01T09:00:00.000Z",
      endedAt: "2026-03-01T09:40:00.000Z",
      entries: [{ position: 0, itemId: "a", title: "Harbour deck", kind: "deck" as const, shownMs: 65_000, budgetMs: 60_000, pages: [{ page: 2, shownMs: 65_000, budgetMs: 30_000 }] }],
    };
    const withMeetings = recordParts({ ...contents, accounts: { "u-riley": { ...riley, meetings: [meeting] } } });
    expect(read(withMeetings).accounts["u-riley"]?.meetings).toEqual([meeting]);
    expect(read(written).accounts["u-riley"]).toEqual(riley);
  });

  it("reads no record as an empty one", () => {
    expect(read(noParts)).toEqual(nothing);
  });

  it.each([
    ["a part that is not JSON", { ...written, catalogue: "{not json" }, "its catalogue: it is not a JSON object"],
    ["a part missing beside the others", { ...written, accounts: null }, "its accounts: it is missing"],
    ["a part without a version", withParts((parts) => Reflect.deleteProperty(parts.library, "version")), "its library: it names no version"],
    ["a part of a later version", withParts((parts) => Object.assign(parts.accounts, { version: 4 })), "its accounts: a newer build wrote it (version 4; this build reads up to 3)"],
    ["a stored file without its handle", withParts((parts) => Reflect.deleteProperty(parts.library.blobs.a!, "handle")), "its library: blobs.a.handle"],
    ["a version record in a state no build writes", withParts((parts) => Object.assign(parts.library.local.versions.a!, { state: "half" })), "its library: local.versions.a.state"],
    ["a kept catalogue whose item has no kind", withParts((parts) => Reflect.deleteProperty(parts.catalogue.manifest.items[0]!, "kind")), "its catalogue: manifest.items.0.kind"],
    ["a viewing with a rating of 5", withParts((parts) => Object.assign(parts.accounts.accounts["u-riley"]!.telemetry.pending[0]!, { repRating: 5 })), "its accounts: accounts.u-riley.telemetry.pending.0.repRating"],
    [
      "a meeting whose entry was shown for less than no time",
      withParts((parts) => Object.assign(parts.accounts.accounts["u-riley"]!, { meetings: [{ startedAt: "", endedAt: "", entries: [{ position: 0, itemId: "a", title: "", kind: null, shownMs: -1, budgetMs: 0, pages: [] }] }] })),
      "its accounts: accounts.u-riley.meetings.0.entries.0.shownMs",
    ],
  ])("refuses %s whole, saying why", (_name, parts, reason) => {
    const reading = readRecord(stored(parts));
    expect(reading.ok).toBe(false);
    expect(reading.ok ? null : reading.reason).toContain(reason);
  });

  it.each([
    ["text that is not JSON", "{not json", "it is not JSON"],
    ["a bare value", "42", "it is not a JSON object"],
    ["a record without a version", JSON.stringify({ local }), "it names no version"],
    ["a later version", secondVersion.replace('"version":2', '"version":4'), "a newer build wrote it (version 4; this build reads up to 3)"],
    ["a version-2 record whose file has no handle", secondVersion.replace('"handle":', '"handel":'), "blobs.a.handle"],
  ])("refuses a single record of an earlier build holding %s, saying why", (_name, text, reason) => {
    const reading = readRecord(stored(noParts, text));
    expect(reading.ok).toBe(false);
    expect(reading.ok ? null : reading.reason).toContain(reason);
  });

  it("carries a version-2 record forward whole, its catalogue owned by nobody until an account applies one", () => {
    expect(read(noParts, secondVersion)).toEqual({ ...restored, manifestAccountId: null, inParts: false });
  });

  it("upgrades a record of the first version, keeping the laptop's library and setting the person's part aside for its owner", () => {
    expect(read(noParts, firstVersion)).toEqual({ ...nothing, local, blobs: { a: blob("a") }, unclaimed: riley });
    const { planned: _planned, local: _local, ...partial } = JSON.parse(firstVersion) as Record<string, unknown>;
    expect(read(noParts, JSON.stringify(partial))).toMatchObject({ local: emptyLocalState(), blobs: { a: blob("a") }, unclaimed: { planned: [], telemetry: riley.telemetry } });
  });

  it("keeps the person's part that nobody claimed yet across a write", () => {
    const kept = recordParts({ ...read(noParts, firstVersion) });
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
