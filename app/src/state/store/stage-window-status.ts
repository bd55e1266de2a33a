import type { StageWindowInfo } from "../../platform/types.ts";
import type { StageWindowStatus } from "../stage.ts";
import type { StoreCore } from "./core.ts";
import { messageOf } from "./core.ts";

export const STAGE_NOT_MOVED = "The Stage could not be moved to the other monitor. Drag it there, or present again to place it afresh.";

export interface StageWindowTracking {
  /** The Stage window is open again, or for the first time. */
  opened(): void;
  /** The presentation ended; nothing said about its Stage holds any longer. */
  reset(): void;
  /** Whether the next entry must open or bring back the Stage window. */
  needsOpening(): boolean;
  /** Reads the shell's report once the Stage is open: its title, and can a covered Stage still reach the meeting? */
  checkCoverage(): Promise<void>;
  /** The rep's answer to a monitor offered to the Stage: fill it, or leave the Stage where it is. */
  answerMonitorOffer(move: boolean): Promise<void>;
}

function coverBlanksMeeting(report: readonly StageWindowInfo[]): boolean {
  const stage = report.find((window) => window.label === "stage");
  const main = report.find((window) => window.label === "main");
  if (!stage || stage.composited) return false;
  // On a screen of its own nothing of the cockpit covers it.
  return main === undefined || stage.monitor === null || stage.monitor === main.monitor;
}

/**
 * Follows the shell's word on the Stage window into `state.stageLink.status`, so the cockpit never
 * says "Client sees" of a window the rep closed or minimised, and the next entry brings it back.
 */
export function stageWindowTracking(core: StoreCore): StageWindowTracking {
  const { platform } = core;
  const heard = (status: Partial<StageWindowStatus>) => core.dispatch({ type: "stage-window-heard", status });
  const status = () => core.state.stageLink.status;

  const stopHearing = platform.onStageWindow((state) => {
    // Stop closes the window itself; that is no news to the rep.
    if (core.state.presenting.active) heard({ window: state });
  });
  core.onDispose(stopHearing);
  const stopOffers = platform.onStageMonitorOffer((monitor) => {
    if (core.state.presenting.active) heard({ offeredMonitor: monitor });
  });
  core.onDispose(stopOffers);

  return {
    opened: () => heard({ window: "open" }),
    reset: () => core.dispatch({ type: "stage-window-forgotten" }),
    needsOpening: () => status().window === "closed" || status().window === "minimised",
    async answerMonitorOffer(move) {
      const monitor = status().offeredMonitor;
      if (monitor === null) return;
      heard({ offeredMonitor: null });
      if (!move) return;
      try {
        await platform.moveStageToMonitor(monitor);
      } catch (error) {
        core.notice(messageOf(error, STAGE_NOT_MOVED));
        return;
      }
      // On a screen of its own the cockpit no longer covers it.
      void this.checkCoverage();
    },
    async checkCoverage() {
      try {
        const report = await platform.windowReport();
        const stage = report.find((window) => window.label === "stage");
        heard({ coverBlanksMeeting: coverBlanksMeeting(report), stageTitle: stage?.title || null });
      } catch {
        // Nothing answered: there is nothing true to say.
      }
    },
  };
}
