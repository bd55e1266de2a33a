import type { StageWindowInfo } from "../../platform/types.ts";
import type { StageWindowStatus } from "../stage.ts";
import type { StoreCore } from "./core.ts";

export interface StageWindowTracking {
  /** The Stage window is open again, or for the first time. */
  opened(): void;
  /** The presentation ended; nothing said about its Stage holds any longer. */
  reset(): void;
  /** Whether the next entry must open or bring back the Stage window. */
  needsOpening(): boolean;
  /** Reads the shell's report once the Stage is open: its title, and can a covered Stage still reach the meeting? */
  checkCoverage(): Promise<void>;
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

  return {
    opened: () => heard({ window: "open" }),
    reset: () => core.dispatch({ type: "stage-window-forgotten" }),
    needsOpening: () => status().window === "closed" || status().window === "minimised",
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
