import type { CatalogManifest, KeyOverrides, LocalLibraryState, PresentationEvent } from "@orvane/shared";
import { emptyLocalState, readKeyOverrides } from "@orvane/shared";
import type { TelemetrySnapshot } from "../../lib/telemetry.ts";
import type { StoredBlob } from "../../platform/types.ts";

export const STORAGE_VERSION = 2;

/** What belongs to one person rather than to the laptop: their run of show and their viewings. */
export interface AccountRecord {
  planned: string[];
  telemetry: TelemetrySnapshot;
}

/** The laptop's record, one JSON object whose keys stand in this order. */
export interface PersistedState {
  version: typeof STORAGE_VERSION;
  local: LocalLibraryState;
  blobs: Record<string, StoredBlob>;
  /** The catalogue last applied, so a laptop started without a network still has a library. */
  manifest: CatalogManifest | null;
  /** By account id. */
  accounts: Record<string, AccountRecord>;
  /** The keys changed on this laptop; a record without them has the keymap's own. */
  keys?: KeyOverrides;
  /**
   * The person's part of a record written before accounts had their own, when no account was
   * signed in to own it at the upgrade: the next account to sign in takes it, as it would have.
   */
  unclaimed?: AccountRecord;
}

export interface RestoredRecord {
  local: LocalLibraryState;
  blobs: Record<string, StoredBlob>;
  manifest: CatalogManifest | null;
  accounts: Record<string, AccountRecord>;
  unclaimed: AccountRecord | null;
  keys: KeyOverrides;
}

export const emptyAccountRecord = (): AccountRecord => ({ planned: [], telemetry: { pending: [], droppedCount: 0 } });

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

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null && !Array.isArray(value);

/**
 * Each step turns a record of one version into the next, oldest first, so a record of any earlier
 * version is carried forward and never dropped.
 */
const UPGRADES: readonly { from: number; upgrade(record: Json): Json }[] = [
  {
    // Version 1 kept one run of show and one telemetry queue for the whole laptop; whose they were
    // is decided at boot, when the stored account is known.
    from: 1,
    upgrade: ({ planned, telemetry, ...rest }) => ({
      ...rest,
      manifest: null,
      accounts: {},
      unclaimed: { planned, telemetry },
    }),
  },
];

function upgraded(value: Json): Json | null {
  let record = value;
  for (const step of UPGRADES) {
    if (record.version === step.from) record = { ...step.upgrade(record), version: step.from + 1 };
  }
  return record.version === STORAGE_VERSION ? record : null;
}

function readTelemetry(value: unknown): TelemetrySnapshot {
  if (!isObject(value) || !Array.isArray(value.pending)) return { pending: [], droppedCount: 0 };
  const droppedCount = typeof value.droppedCount === "number" ? value.droppedCount : 0;
  return { pending: value.pending.filter(isObject) as unknown as PresentationEvent[], droppedCount };
}

function readAccount(value: unknown): AccountRecord {
  if (!isObject(value)) return emptyAccountRecord();
  const planned = Array.isArray(value.planned) ? value.planned.filter((id): id is string => typeof id === "string") : [];
  return { planned, telemetry: readTelemetry(value.telemetry) };
}

function readAccounts(value: unknown): Record<string, AccountRecord> {
  if (!isObject(value)) return {};
  return Object.fromEntries(Object.entries(value).map(([id, account]) => [id, readAccount(account)]));
}

function readLocal(value: unknown): LocalLibraryState {
  if (!isObject(value)) return emptyLocalState();
  // Fill what an older writer may have left out rather than trusting every key to be there.
  return { ...emptyLocalState(), ...value, versions: isObject(value.versions) ? value.versions : {} } as LocalLibraryState;
}

/** Only a catalogue whose identity can be compared is kept; anything else is as good as none. */
function readManifest(value: unknown): CatalogManifest | null {
  if (!isObject(value)) return null;
  const whole =
    typeof value.workspaceId === "string" &&
    typeof value.revision === "number" &&
    typeof value.contentHash === "string" &&
    Array.isArray(value.items);
  return whole ? (value as unknown as CatalogManifest) : null;
}

/**
 * Reads what `serializeRecord` wrote, or an earlier version of it. A record that does not parse,
 * or that a later version wrote, restores nothing: an empty library is better than a misread
 * one, and the next write replaces it.
 */
export function parseRecord(text: string | null): RestoredRecord {
  const empty: RestoredRecord = { local: emptyLocalState(), blobs: {}, manifest: null, accounts: {}, unclaimed: null, keys: {} };
  if (text === null) return empty;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return empty;
  }
  const record = isObject(value) ? upgraded(value) : null;
  if (!record) return empty;
  return {
    local: "local" in record ? readLocal(record.local) : emptyLocalState(),
    blobs: isObject(record.blobs) ? (record.blobs as Record<string, StoredBlob>) : {},
    manifest: readManifest(record.manifest),
    accounts: readAccounts(record.accounts),
    unclaimed: "unclaimed" in record ? readAccount(record.unclaimed) : null,
    keys: readKeyOverrides(record.keys),
  };
}
