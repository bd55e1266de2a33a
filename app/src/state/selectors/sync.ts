import type { LibraryHealth } from "@orvane/shared";
import { assessLibraryHealth, resolvePlayability } from "@orvane/shared";
import type { AppState, DownloadEntryPhase } from "../state.ts";
import { compareCodes, lastAnswer } from "./catalogue.ts";

export interface MirrorInFlight {
  key: string;
  title: string;
  phase: Exclude<DownloadEntryPhase, "failed">;
  bytesDone: number;
  bytesTotal: number;
}

export interface MirrorFailure {
  key: string;
  title: string;
  error: string;
}

export interface MirrorProgress {
  total: number;
  present: number;
  missing: number;
  outdated: number;
  inFlight: MirrorInFlight[];
  failures: MirrorFailure[];
  bytesTotal: number;
  bytesFetched: number;
  fraction: number;
  done: boolean;
  settled: boolean;
}

export function selectHealth(state: AppState): LibraryHealth | null {
  return state.manifest ? health(state.manifest, state.local) : null;
}

const health = lastAnswer(assessLibraryHealth);

export function selectMirrorProgress(state: AppState): MirrorProgress {
  return mirrorProgress(state.manifest, state.local, state.downloads, state.sync.running, state.sync.passes);
}

const mirrorProgress = lastAnswer(
  (
    manifest: AppState["manifest"],
    local: AppState["local"],
    downloads: AppState["downloads"],
    running: boolean,
    passes: number,
  ): MirrorProgress => {
    const published = (manifest?.items ?? []).filter((item) => item.status === "published");
    let bytesTotal = 0;
    let stillToFetch = 0;
    let present = 0;
    let missing = 0;
    let outdated = 0;
    for (const item of published) {
      bytesTotal += item.payloadBytes;
      const playability = resolvePlayability(item, local);
      if (playability === "ready") {
        present += 1;
      } else if (playability === "stale") {
        present += 1;
        outdated += 1;
        stillToFetch += item.payloadBytes;
      } else {
        missing += 1;
        stillToFetch += item.payloadBytes;
      }
    }
    const inFlight: MirrorInFlight[] = [];
    const failures: MirrorFailure[] = [];
    let partialBytes = 0;
    for (const entry of Object.values(downloads)) {
      if (entry.phase === "failed") {
        failures.push({ key: entry.key, title: entry.title, error: entry.error || "Could not be fetched" });
      } else {
        inFlight.push({
          key: entry.key,
          title: entry.title,
          phase: entry.phase,
          bytesDone: entry.bytesDone,
          bytesTotal: entry.totalBytes,
        });
        partialBytes += entry.bytesDone;
      }
    }
    const bytesFetched = Math.min(Math.max(bytesTotal - stillToFetch + partialBytes, 0), bytesTotal);
    return {
      total: published.length,
      present,
      missing,
      outdated,
      inFlight,
      failures,
      bytesTotal,
      bytesFetched,
      fraction: bytesTotal === 0 ? 1 : bytesFetched / bytesTotal,
      done: published.length === 0 || (missing === 0 && outdated === 0),
      settled: !running && inFlight.length === 0 && passes > 0,
    };
  },
);

/**
 * Whether everything published is here at its current version: `selectMirrorProgress(state).done`
 * without the sums, stopping at the first item that is not, so a mirror in progress answers it
 * at once whatever the library's size.
 */
export function selectMirrorDone(state: AppState): boolean {
  return mirrorDone(state.manifest, state.local);
}

const mirrorDone = lastAnswer((manifest: AppState["manifest"], local: AppState["local"]): boolean =>
  (manifest?.items ?? []).every((item) => item.status !== "published" || resolvePlayability(item, local) === "ready"),
);

export function selectStaleItemIds(state: AppState): string[] {
  if (!state.manifest) return [];
  return state.manifest.items
    .filter((item) => resolvePlayability(item, state.local) === "stale")
    .map((item) => item.itemId)
    .sort(compareCodes);
}
