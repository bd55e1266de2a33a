const BYTE_UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

function roundHalfUp(value: number): number {
  return Math.floor(value + 0.5);
}

/** The unit is chosen before rounding, so a value can read 1024.0 without moving up a unit. */
export function formatBytes(bytes: number, decimals = 1): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return "0 B";
  let unit = 0;
  let value = bytes;
  while (value >= 1024 && unit < BYTE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  if (unit === 0) return `${roundHalfUp(value)} B`;
  const places = Number.isFinite(decimals) ? Math.min(Math.max(Math.trunc(decimals), 0), 20) : 1;
  const scale = 10 ** places;
  return `${(roundHalfUp(value * scale) / scale).toFixed(places)} ${BYTE_UNITS[unit]}`;
}

function twoDigits(value: number): string {
  return String(value).padStart(2, "0");
}

export function formatDurationMs(ms: number): string {
  if (!Number.isFinite(ms) || ms <= 0) return "0:00";
  const totalSeconds = roundHalfUp(ms / 1000);
  const hours = Math.floor(totalSeconds / 3600);
  const minutes = Math.floor((totalSeconds % 3600) / 60);
  const seconds = totalSeconds % 60;
  return hours > 0
    ? `${hours}:${twoDigits(minutes)}:${twoDigits(seconds)}`
    : `${minutes}:${twoDigits(seconds)}`;
}

/** Minutes never roll over into hours: an hour reads as 60:00. */
export function formatClock(seconds: number): string {
  const whole = Number.isFinite(seconds) ? Math.max(0, roundHalfUp(seconds)) : 0;
  return `${Math.floor(whole / 60)}:${twoDigits(whole % 60)}`;
}

/** Each step rounds the previous step's rounded value, not the raw difference. */
export function formatRelative(timestamp: string | null | undefined, now: number = Date.now()): string {
  if (!timestamp) return "never";
  const then = Date.parse(timestamp);
  if (Number.isNaN(then) || !Number.isFinite(now)) return "unknown";
  const minutes = roundHalfUp((now - then) / 60_000);
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes}m ago`;
  const hours = roundHalfUp(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = roundHalfUp(hours / 24);
  if (days < 30) return `${days}d ago`;
  const months = roundHalfUp(days / 30);
  if (months < 12) return `${months}mo ago`;
  return `${roundHalfUp(months / 12)}y ago`;
}
