import type { StageReport, StageState } from "@orvane/shared";
import type { StageWindowStatus } from "../../state/store/presenting.ts";
import { cockpitPlaybackRefusal } from "../player/media.ts";

export interface StageNote {
  first: string;
  second: string;
  tone: "warn" | "danger";
  /** The button that puts it right, when one can. */
  action?: string;
}

export const STAGE_CLOSED_NOTE: StageNote = {
  first: "The Stage window is closed, so the client sees nothing.",
  second: "Open it again, or press Next: it opens behind this cockpit. Share it again if the meeting lost it.",
  tone: "danger",
  action: "Open the Stage again",
};

export const STAGE_MINIMISED_NOTE: StageNote = {
  first: "The Stage window is minimised, so the client sees nothing.",
  second: "Bring it back, or press Next: it comes back behind this cockpit.",
  tone: "danger",
  action: "Bring the Stage back",
};

export const COVERED_STAGE_NOTE: StageNote = {
  first: "Covering the Stage window blacks it out in the meeting.",
  second:
    "This desktop keeps no picture of a covered window, so the meeting tool sends black or a frozen frame. Keep the Stage uncovered, move it to a second screen, or turn on the desktop's compositing (its visual effects).",
  tone: "warn",
};

/** What the rep must know about the shared window itself: gone, minimised, or blacked out when covered. */
export function stageWindowNote(status: StageWindowStatus): StageNote | null {
  if (status.window === "closed") return STAGE_CLOSED_NOTE;
  if (status.window === "minimised") return STAGE_MINIMISED_NOTE;
  return status.coverBlanksMeeting ? COVERED_STAGE_NOTE : null;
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
  if (report.linkRefusal !== null) {
    return {
      first: "That link was not opened on the Stage.",
      second: `${report.linkRefusal} The client still sees the deck page.`,
      tone: "warn",
    };
  }
  if (report.video?.refusal) return { first: "The video did not start.", second: cockpitPlaybackRefusal(report.video.refusal), tone: "warn" };
  return null;
}
