const NUMERIC_SEGMENT = /^[0-9]+$/;

/**
 * Non-numeric and missing segments rank under numeric ones, which keeps 0.2.0-rc.1 below
 * 0.2.0 without parsing pre-release tags. Only the sign of the answer means anything.
 */
export function compareVersions(first: string, second: string): number {
  const a = first.split(".");
  const b = second.split(".");
  for (let i = 0; i < Math.max(a.length, b.length); i += 1) {
    const difference = compareSegments(a[i], b[i]);
    if (difference !== 0) return difference;
  }
  return 0;
}

function compareSegments(a: string | undefined, b: string | undefined): number {
  const aNumeric = a !== undefined && NUMERIC_SEGMENT.test(a);
  const bNumeric = b !== undefined && NUMERIC_SEGMENT.test(b);
  if (aNumeric && bNumeric) return compareDigits(a, b);
  if (aNumeric) return 1;
  if (bNumeric) return -1;
  if (a === b) return 0;
  if (a === undefined) return -1;
  if (b === undefined) return 1;
  return a < b ? -1 : 1;
}

/** Compared as digit strings so that segments beyond the safe integer range still order correctly. */
function compareDigits(a: string, b: string): number {
  const x = a.replace(/^0+(?=.)/, "");
  const y = b.replace(/^0+(?=.)/, "");
  if (x.length !== y.length) return x.length - y.length;
  return x === y ? 0 : x < y ? -1 : 1;
}
