import { formatRelative } from "@orvane/shared";
import { SERVER_UNREACHABLE } from "../api/client.ts";
import type { AppState } from "./state.ts";

export const CANNOT_REACH = "Cannot reach the library server";

export const REFRESH_UNREACHABLE =
  "The catalogue could not be re-read because the library server cannot be reached. Everything on this laptop still presents, and the catalogue is read again once the server answers.";

/** The sentences that only say the server is out of reach; they go when it answers again. */
export function isConnectionMessage(message: string | null): boolean {
  return message === SERVER_UNREACHABLE || message === REFRESH_UNREACHABLE;
}

export interface ServerOutage {
  /** The latest moment the laptop is known to have reached the server, if ever. */
  lastReachedAtMs: number | null;
}

/**
 * The outage the sync status reports, or null while the server answers (or was not asked yet).
 * The last catalogue applied counts as a contact too, so a laptop started offline can still say
 * when it last spoke to the server.
 */
export function selectServerOutage(state: AppState): ServerOutage | null {
  if (state.connection.reachable !== false) return null;
  const synced = state.local.lastSyncAt === null ? Number.NaN : Date.parse(state.local.lastSyncAt);
  const times = [state.connection.lastAnsweredAtMs, Number.isNaN(synced) ? null : synced].filter(
    (time): time is number => time !== null,
  );
  return { lastReachedAtMs: times.length === 0 ? null : Math.max(...times) };
}

/** "last reached 5m ago", or that it never was from this laptop. */
export function lastReachedPhrase(outage: ServerOutage, nowMs: number): string {
  if (outage.lastReachedAtMs === null) return "not reached from this laptop yet";
  return `last reached ${formatRelative(new Date(outage.lastReachedAtMs).toISOString(), nowMs)}`;
}
