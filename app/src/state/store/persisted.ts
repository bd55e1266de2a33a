import type { CatalogManifest, KeyOverrides, LocalLibraryState, LocalVersionState, PresentationEvent } from "@orvane/shared";
import { DOWNLOAD_STATE_VALUES, emptyLocalState, keepsRule, readKeyOverrides, zCatalogManifest, zItemKind, zStoredBlob } from "@orvane/shared";
import { z } from "zod";
import type { TelemetrySnapshot } from "../../lib/telemetry.ts";
import type { RecordPartTexts, StoredBlob, StoredRecord } from "../../platform/types.ts";
import type { MeetingRecord } from "../meeting-record.ts";

export const STORAGE_VERSION = 3;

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

/**
 * The laptop's record as the last single-text build wrote it. It is read once, when a laptop
 * first starts this build, and carried forward into the parts below.
 */
const zSingleRecord = z.object({
  version: z.literal(2),
  local: zLocalLibraryState,
  blobs: z.record(zId, zStoredBlob),
  manifest: zCatalogManifest.nullable(),
  accounts: z.record(zId, zAccountRecord),
  keys: z.unknown().optional(),
  unclaimed: zAccountRecord.optional(),
});

/**
 * The record is kept in three parts, so that what changes often (a file mirrored) is written
 * without what is large and changes seldom (the catalogue). Each part carries the version.
 */
const zCataloguePart = z.object({
  version: z.literal(STORAGE_VERSION),
  /** The catalogue last applied, so a laptop started without a network still has a library. */
  manifest: zCatalogManifest.nullable(),
  /** Whose catalogue it is: the account signed in when it was applied. */
  accountId: zId.nullable(),
});

const zLibraryPart = z.object({
  version: z.literal(STORAGE_VERSION),
  local: zLocalLibraryState,
  blobs: z.record(zId, zStoredBlob),
});

const zAccountsPart = z.object({
  version: z.literal(STORAGE_VERSION),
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

type Json = Record<string, unknown>;

/**
 * Each step turns a single record of one version into the next, oldest first, so a record of any
 * earlier version is carried forward and never dropped. A step takes what its version's writer
 * wrote and leaves checking the result to the last single record's rule.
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
  /** Whose catalogue `manifest` is; null when nobody's is known. */
  manifestAccountId: string | null;
  accounts: Record<string, AccountRecord>;
  unclaimed: AccountRecord | null;
  keys: KeyOverrides;
  /** Read from the parts this build writes, so the catalogue as read is what the shell holds. */
  inParts: boolean;
}

/** The record as read, or why it could not be: a record is taken whole or not at all. */
export type RecordReading = { ok: true; record: RestoredRecord } | { ok: false; reason: string };

export const emptyAccountRecord = (): AccountRecord => ({ planned: [], telemetry: { pending: [], droppedCount: 0 } });

export const emptyRecord = (): RestoredRecord => ({
  local: emptyLocalState(),
  blobs: {},
  manifest: null,
  manifestAccountId: null,
  accounts: {},
  unclaimed: null,
  keys: {},
  inParts: false,
});

/** What the parts are written from. */
export interface RecordContents {
  local: LocalLibraryState;
  blobs: Record<string, StoredBlob>;
  manifest: CatalogManifest | null;
  manifestAccountId: string | null;
  accounts: Record<string, AccountRecord>;
  unclaimed?: AccountRecord | null;
  keys?: KeyOverrides;
}

export const catalogueText = ({ manifest, manifestAccountId }: Pick<RecordContents, "manifest" | "manifestAccountId">): string =>
  JSON.stringify({ version: STORAGE_VERSION, manifest, accountId: manifestAccountId });

export const libraryText = ({ local, blobs }: Pick<RecordContents, "local" | "blobs">): string =>
  JSON.stringify({ version: STORAGE_VERSION, local, blobs });

export function accountsText({ accounts, keys, unclaimed }: Pick<RecordContents, "accounts" | "keys" | "unclaimed">): string {
  const part: z.input<typeof zAccountsPart> = { version: STORAGE_VERSION, accounts };
  if (keys && Object.keys(keys).length > 0) part.keys = keys;
  if (unclaimed) part.unclaimed = unclaimed;
  return JSON.stringify(part);
}

/** Every part of the record, as a laptop's first write of this build stores them. */
export const recordParts = (contents: RecordContents): RecordPartTexts => ({
  catalogue: catalogueText(contents),
  library: libraryText(contents),
  accounts: accountsText(contents),
});

const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null && !Array.isArray(value);

/** The version test every part and the single record share. */
function versionProblem(value: Json, newest: number): string | null {
  const { version } = value;
  if (typeof version !== "number") return "it names no version";
  if (version > newest) return `a newer build wrote it (version ${version}; this build reads up to ${newest})`;
  return null;
}

function firstProblem(error: z.ZodError): string {
  const [issue] = error.issues;
  if (!issue) return "it does not match the record's form";
  const where = issue.path.map(String).join(".");
  return where ? `${where}: ${issue.message}` : issue.message;
}

type Checked<T> = { ok: true; value: T } | { ok: false; reason: string };

function checkPart<T>(name: keyof RecordPartTexts, value: unknown, rule: z.ZodType<T>): Checked<T> {
  const refused = (reason: string): Checked<T> => ({ ok: false, reason: `its ${name}: ${reason}` });
  if (value === null) return refused("it is missing");
  if (!isObject(value)) return refused("it is not a JSON object");
  const version = versionProblem(value, STORAGE_VERSION);
  if (version) return refused(version);
  if (value.version !== STORAGE_VERSION) return refused(`no build ever wrote version ${String(value.version)}`);
  // A part as it was written keeps the rule and is taken as read; only one that does not is
  // copied through the rule's parse, which also words why it is refused.
  if (keepsRule(rule, value)) return { ok: true, value: value as T };
  const checked = rule.safeParse(value);
  return checked.success ? { ok: true, value: checked.data } : refused(firstProblem(checked.error));
}

function readParts(stored: StoredRecord): RecordReading {
  const catalogue = checkPart("catalogue", stored.catalogue, zCataloguePart);
  if (!catalogue.ok) return catalogue;
  const library = checkPart("library", stored.library, zLibraryPart);
  if (!library.ok) return library;
  const accounts = checkPart("accounts", stored.accounts, zAccountsPart);
  if (!accounts.ok) return accounts;
  const { local, blobs } = library.value;
  return {
    ok: true,
    record: {
      local,
      blobs,
      manifest: catalogue.value.manifest,
      manifestAccountId: catalogue.value.accountId,
      accounts: accounts.value.accounts,
      unclaimed: accounts.value.unclaimed ?? null,
      keys: readKeyOverrides(accounts.value.keys),
      inParts: true,
    },
  };
}

/** The single record earlier builds wrote, upgraded to what this build holds. */
function readSingleRecord(text: string): RecordReading {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, reason: "it is not JSON" };
  }
  if (!isObject(value)) return { ok: false, reason: "it is not a JSON object" };
  const version = versionProblem(value, STORAGE_VERSION);
  if (version) return { ok: false, reason: version };
  let record = value;
  for (const step of MIGRATIONS) {
    if (record.version === step.from) record = { ...step.upgrade(record), version: step.from + 1 };
  }
  if (record.version !== 2) return { ok: false, reason: `no build ever wrote version ${String(value.version)}` };
  const checked = zSingleRecord.safeParse(record);
  if (!checked.success) return { ok: false, reason: firstProblem(checked.error) };
  const { local, blobs, manifest, accounts, unclaimed, keys } = checked.data;
  return {
    ok: true,
    // Version 2 kept one catalogue for the laptop without saying whose; the account check and
    // the catalogue read at the next sign-in decide.
    record: { local, blobs, manifest, manifestAccountId: null, accounts, unclaimed: unclaimed ?? null, keys: readKeyOverrides(keys), inParts: false },
  };
}

/**
 * Reads what the parts hold, or the single record of an earlier build, upgraded. A part that is
 * not a JSON object, that a later build wrote, or that breaks the rule anywhere refuses the whole
 * record with the reason: an empty library is better than a misread one, and the next write
 * replaces it. No record at all is a laptop that never kept one, and reads as empty.
 */
export function readRecord(stored: StoredRecord): RecordReading {
  const noPart = stored.catalogue === null && stored.library === null && stored.accounts === null;
  if (!noPart) return readParts(stored);
  return stored.record === null ? { ok: true, record: emptyRecord() } : readSingleRecord(stored.record);
}

/** Said once boot is done, so the rep knows why the library starts empty. */
export function unreadableRecordNotice(reason: string): string {
  return `The record of this laptop's library could not be read (${reason}), so the library starts empty and fills again from the server.`;
}
