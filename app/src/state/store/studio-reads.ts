import type { ApiClient } from "../../api/client.ts";
import type { Action } from "../actions.ts";
import type { StudioData, StudioPart } from "../studio.ts";
import { messageOf } from "./core.ts";

/** What the studio's and team's operations need of the store: its server, its changes and its session. */
export interface StudioHost {
  readonly api: ApiClient;
  readonly epoch: number;
  dispatch(action: Action): void;
}

/**
 * Reads one part of the studio's data into the state. Only the newest reading of a part lands:
 * an answer overtaken by a newer request, or arriving after the session it was asked for, is
 * dropped, so a slow answer never replaces a fresh one nor shows one account another's data.
 */
export function studioReader(host: StudioHost) {
  const latest: Partial<Record<StudioPart, number>> = {};
  return async function read<P extends StudioPart>(part: P, fallback: string, fetch: () => Promise<StudioData[P]>): Promise<void> {
    const request = (latest[part] ?? 0) + 1;
    latest[part] = request;
    const epoch = host.epoch;
    const current = () => latest[part] === request && host.epoch === epoch;
    host.dispatch({ type: "studio-requested", part });
    try {
      const data = await fetch();
      if (current()) host.dispatch({ type: "studio-answered", part, data } as Action);
    } catch (failure) {
      if (current()) host.dispatch({ type: "studio-failed", part, error: messageOf(failure, fallback) });
    }
  };
}
