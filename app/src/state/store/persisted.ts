import type { CatalogManifest, KeyOverrides, LocalLibraryState, LocalVersionState, PresentationEvent } from "@orvane/shared";
import { DOWNLOAD_STATE_VALUES, emptyLocalState, readKeyOverrides, zCatalogManifest, zItemKind, zStoredBlob } from "@orvane/shared";
import { z } from "zod";
import type { TelemetrySnapshot } from "../../lib/telemetry.ts";
import type { StoredBlob } from "../../platform/types.ts";
import type { MeetingRecord } from "../meeting.ts";

export const STORAGE_VERSION = 2;

const zCount = z.number().int().nonnegative();
const zId = z.string();

const zPresentationEvent = z.object({
  id: zId.optional(),
  deviceId: z.string(),
  itemId: zId,
  versionId: zId.nullable(),
  runOfShowId: zId.nullable(),
  startedAt: z.string(),
  endedAt: z.string(),
  dwellMs: zCount,
  repRating: z.union([z.literal(1), z.literal(-1)]).nullable(),
}) satisfies z.ZodType<PresentationEvent>;

const zTelemetrySnapshot = z.object({
  pending: z.array(zPresentationEvent),
  droppedCount: zCount,
}) satisfies z.ZodType<TelemetrySnapshot>;

const zMeetingRecord = z.object({
  startedAt: z.string(),
  endedAt: z.string(),
  entries: z.array(
    z.object({
      position: zCount,
      itemId: zId,
      title: z.string(),
      kind: zItemKind.nullable(),
      shownMs: zCount,
      budgetMs: zCount,
      pages: z.array(z.object({ page: z.number().int().positive(), shownMs: zCount, budgetMs: zCount })),
    }),
  ),
}) satisfies z.ZodType<MeetingRecord>;

/**
 * What belongs to one person rather than to the laptop: their run of show, their viewings and
 * their last meetings in numbers. A record written before meetings were kept has none.
 */
const zAccountRecord = z.object({
  planned: z.array(zId),
  telemetry: zTelemetrySnapshot,
  meetings: z.array(zMeetingRecord).optional(),
});
export type AccountRecord = z.infer<typeof zAccountRecord>;

const zLocalVersionState = z.object({
  versionId: zId,
  state: z.enum(DOWNLOAD_STATE_VALUES),
  path: z.string().optional(),
  bytesDone: zCount.optional(),
  verifiedAt: z.string().nullable().optional(),
}) satisfies z.ZodType<LocalVersionState>;

const zLocalLibraryState = z.object({
  catalogContentHash: z.string().nullable(),
  catalogRevision: zCount,
  versions: z.record(zId, zLocalVersionState),
  pinned: z.array(zId),
  lastSyncAt: z.string().nullable(),
}) satisfies z.ZodType<LocalLibraryState>;

/** The laptop's record, one JSON object whose keys stand in this order. */
const zPersistedState = z.object({
  version: z.literal(STORAGE_VERSION),
  local: zLocalLibraryState,
  blobs: z.record(zId, zStoredBlob),
  /** The catalogue last applied, so a laptop started without a network still has a library. */
  manifest: zCatalogManifest.nullable(),
  /** By account id. */
  accounts: z.record(zId, zAccountRecord),
  /**
   * The keys changed on this laptop; a record without them has the keymap's own. Read leniently:
   * a key or an action this build does not know is dropped, never a reason to refuse the record.
   */
  keys: z.unknown().optional(),
  /**
   * The person's part of a record written before accounts had their own, when no account was
   * signed in to own it at the upgrade: the next account to sign in takes it, as it would have.
   */
  unclaimed: zAccountRecord.optional(),
});
export type PersistedState = z.infer<typeof zPersistedState>;

type Json = Record<string, unknown>;

/**
 * Each step turns a record of one version into the next, oldest first, so a record of any earlier
 * version is carried forward and never dropped. Only the newest version has a rule: a step takes
 * what its version's writer wrote and leaves checking the result to that rule.
 */
const MIGRATIONS: readonly { from: number; upgrade(record: Json): Json }[] = [
  {
    // Version 1 kept one run of show and one telemetry queue for the whole laptop; whose they were
    // is decided at boot, when the stored account is known. Its reader took each part only when
    // present, so a part left out is an empty one.
    from: 1,
    upgrade: ({ local, blobs, planned, telemetry, ...rest }) => ({
      ...rest,
      local: { ...emptyLocalState(), ...(local as object | undefined) },
      blobs: blobs ?? {},
      manifest: null,
      accounts: {},
      unclaimed: { planned: planned ?? [], telemetry: telemetry ?? emptyAccountRecord().telemetry },
    }),
  },
];

export interface RestoredRecord {
  local: LocalLibraryState;
  blobs: Record<string, StoredBlob>;
  manifest: CatalogManifest | null;
  accounts: Record<string, AccountRecord>;
  unclaimed: AccountRecord | null;
  keys: KeyOverrides;
}

/** The record as read, or why it could not be: a record is taken whole or not at all. */
export type RecordReading = { ok: true; record: RestoredRecord } | { ok: false; reason: string };

export const emptyAccountRecord = (): AccountRecord => ({ planned: [], telemetry: { pending: [], droppedCount: 0 } });

export const emptyRecord = (): RestoredRecord => ({ local: emptyLocalState(), blobs: {}, manifest: null, accounts: {}, unclaimed: null, keys: {} });

type Recorded = Omit<RestoredRecord, "unclaimed" | "keys"> & { unclaimed?: AccountRecord | null; keys?: KeyOverrides };

export function serializeRecord(record: Recorded): string {
  const ordered: PersistedState = {
    version: STORAGE_VERSION,
    local: record.local,
    blobs: record.blobs,
    manifest: record.manifest,
    accounts: record.accounts,
  };
  if (record.keys && Object.keys(record.keys).length > 0) ordered.keys = record.keys;
  if (record.unclaimed) ordered.unclaimed = record.unclaimed;
  return JSON.stringify(ordered);
}

const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null && !Array.isArray(value);

function upgraded(value: Json): { ok: true; record: Json } | { ok: false; reason: string } {
  const { version } = value;
  if (typeof version !== "number") return { ok: false, reason: "it names no version" };
  if (version > STORAGE_VERSION) {
    return { ok: false, reason: `a newer build wrote it (version ${version}; this build reads up to ${STORAGE_VERSION})` };
  }
  let record = value;
  for (const step of MIGRATIONS) {
    if (record.version === step.from) record = { ...step.upgrade(record), version: step.from + 1 };
  }
  if (record.version !== STORAGE_VERSION) return { ok: false, reason: `no build ever wrote version ${version}` };
  return { ok: true, record };
}

function firstProblem(error: z.ZodError): string {
  const [issue] = error.issues;
  if (!issue) return "it does not match the record's form";
  const where = issue.path.map(String).join(".");
  return where ? `${where}: ${issue.message}` : issue.message;
}

/**
 * Reads what `serializeRecord` wrote, or an earlier version of it, upgraded. A record that is not
 * JSON, that a later build wrote, or that breaks the rule anywhere is refused with the reason:
 * an empty library is better than a misread one, and the next write replaces it. No record at
 * all is a laptop that never kept one, and reads as empty.
 */
export function parseRecord(text: string | null): RecordReading {
  if (text === null) return { ok: true, record: emptyRecord() };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, reason: "it is not JSON" };
  }
  if (!isObject(value)) return { ok: false, reason: "it is not a JSON object" };
  const upgrade = upgraded(value);
  if (!upgrade.ok) return upgrade;
  const checked = zPersistedState.safeParse(upgrade.record);
  if (!checked.success) return { ok: false, reason: firstProblem(checked.error) };
  const { local, blobs, manifest, accounts, unclaimed, keys } = checked.data;
  return { ok: true, record: { local, blobs, manifest, accounts, unclaimed: unclaimed ?? null, keys: readKeyOverrides(keys) } };
}

/** Said once boot is done, so the rep knows why the library starts empty. */
export function unreadableRecordNotice(reason: string): string {
  return `The record of this laptop's library could not be read (${reason}), so the library starts empty and fills again from the server.`;
}
