/** Times are stored and sent as ISO 8601 in UTC, which sorts as text in both databases. */
export function isoAt(ms: number): string {
  return new Date(ms).toISOString();
}
