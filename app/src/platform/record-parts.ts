import type { RecordPartTexts, StoredRecord } from "./types.ts";

export const RECORD_PARTS = ["catalogue", "library", "accounts"] as const satisfies readonly (keyof RecordPartTexts)[];

/**
 * A part kept as text, handed back the way the shell hands it: as its JSON value. Text that is
 * not JSON comes back as that text, which no part's rule takes, so the record is refused.
 */
function partValue(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

/** The record from the texts an adapter without the shell keeps. */
export function storedRecord(parts: RecordPartTexts, record: string | null): StoredRecord {
  const noPart = RECORD_PARTS.every((name) => parts[name] === null);
  return {
    catalogue: partValue(parts.catalogue),
    library: partValue(parts.library),
    accounts: partValue(parts.accounts),
    // As the shell does, the single record of earlier builds only while no part was written.
    record: noPart ? record : null,
  };
}
