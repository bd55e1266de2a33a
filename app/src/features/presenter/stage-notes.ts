import type { StageReport, StageState } from "@orvane/shared";
import { cockpitPlaybackRefusal } from "../player/media.ts";

export interface StageNote {
  first: string;
  second: string;
  tone: "warn" | "danger";
}

/**
 * What the rep should know about the Stage that the client must never read there: an item sent
 * without a file, a file that would not draw, a video that would not start.
 */
export function stageNote(state: StageState, report: StageReport | null): StageNote | null {
  if (!state.blank && !state.url && state.title) {
    return {
      first: `Waiting for ${state.title}…`,
      second: "The Stage has the item but no file it can draw yet — if this stays, the file never arrived.",
      tone: "warn",
    };
  }
  if (state.blank || !state.url || report === null || report.url !== state.url) return null;
  if (report.assetError !== null) {
    return {
      first: `${state.title ?? "That item"} did not load on the Stage.`,
      second: `${report.assetError} Present it again, or check on this laptop that the download finished.`,
      tone: "danger",
    };
  }
  if (report.video?.refusal) return { first: "The video did not start.", second: cockpitPlaybackRefusal(report.video.refusal), tone: "warn" };
  return null;
}
