import type { LocalLibraryState, PresentationEvent } from "@orvane/shared";
import { emptyLocalState } from "@orvane/shared";
import type { TelemetrySnapshot } from "../../lib/telemetry.ts";
import type { StoredBlob } from "../../platform/types.ts";

export const STORAGE_VERSION = 1;

/** The laptop's record, one JSON object whose keys stand in this order. */
export interface PersistedState {
  version: typeof STORAGE_VERSION;
  local: LocalLibraryState;
  blobs: Record<string, StoredBlob>;
  planned: string[];
  telemetry: TelemetrySnapshot;
}

export interface RestoredRecord {
  local: LocalLibraryState;
  blobs: Record<string, StoredBlob>;
  planned: string[];
  telemetry: TelemetrySnapshot | null;
}

export function serializeRecord(record: Omit<PersistedState, "version">): string {
  const ordered: PersistedState = {
    version: STORAGE_VERSION,
    local: record.local,
    blobs: record.blobs,
    planned: record.planned,
    telemetry: record.telemetry,
  };
  return JSON.stringify(ordered);
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function readTelemetry(value: unknown): TelemetrySnapshot | null {
  if (!isObject(value) || !Array.isArray(value.pending)) return null;
  const droppedCount = typeof value.droppedCount === "number" ? value.droppedCount : 0;
  return { pending: value.pending.filter(isObject) as unknown as PresentationEvent[], droppedCount };
}

function readLocal(value: unknown): LocalLibraryState {
  if (!isObject(value)) return emptyLocalState();
  // Fill what an older writer may have left out rather than trusting every key to be there.
  return { ...emptyLocalState(), ...value, versions: isObject(value.versions) ? value.versions : {} } as LocalLibraryState;
}

/**
 * Reads what `serializeRecord` wrote. A record that does not parse, or that another version
 * wrote, restores nothing: an empty library is better than a misread one, and the next write
 * replaces it.
 */
export function parseRecord(text: string | null): RestoredRecord {
  const empty: RestoredRecord = { local: emptyLocalState(), blobs: {}, planned: [], telemetry: null };
  if (text === null) return empty;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return empty;
  }
  if (!isObject(value) || value.version !== STORAGE_VERSION) return empty;
  return {
    local: "local" in value ? readLocal(value.local) : emptyLocalState(),
    blobs: isObject(value.blobs) ? (value.blobs as Record<string, StoredBlob>) : {},
    planned: Array.isArray(value.planned) ? value.planned.filter((id): id is string => typeof id === "string") : [],
    telemetry: readTelemetry(value.telemetry),
  };
}
