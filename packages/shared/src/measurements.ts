export interface Measurements {
  durationMs: number | null;
  width: number | null;
  height: number | null;
  pageCount: number | null;
}

export const NO_MEASUREMENTS: Readonly<Measurements> = Object.freeze({
  durationMs: null,
  width: null,
  height: null,
  pageCount: null,
});

const FIELDS = ["durationMs", "width", "height", "pageCount"] as const;

type MaybeMeasurements = Partial<Record<keyof Measurements, unknown>> | null | undefined;

/**
 * A truncated probe reports a zero duration and a failed scan a zero page count, so only a
 * finite reading above zero is a fact; everything else is silence.
 */
function kept(reading: unknown): number | null {
  return typeof reading === "number" && Number.isFinite(reading) && reading > 0 ? Math.floor(reading + 0.5) : null;
}

/** Field by field: a new reading wins, silence never erases, and held zeros become null. */
export function mergeMeasurements(held: MaybeMeasurements, incoming?: MaybeMeasurements): Measurements {
  const merged = { ...NO_MEASUREMENTS };
  for (const field of FIELDS) merged[field] = kept(incoming?.[field]) ?? kept(held?.[field]);
  return merged;
}

/** A width without a height (or the reverse) tells nothing about the file. */
export function hasMeasurements(readings: MaybeMeasurements): boolean {
  return (
    kept(readings?.durationMs) !== null ||
    kept(readings?.pageCount) !== null ||
    (kept(readings?.width) !== null && kept(readings?.height) !== null)
  );
}
