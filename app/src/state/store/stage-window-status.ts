import type { StageWindowInfo, StageWindowState } from "../../platform/types.ts";
import type { StoreCore } from "./core.ts";

type Listener = () => void;

/** What the cockpit knows of the shared window itself, apart from what it shows. */
export interface StageWindowStatus {
  /** What became of the Stage window during this presentation; null before anything did. */
  window: StageWindowState | null;
  /**
   * The Stage shares the cockpit's screen on a desktop that keeps no picture of a covered window,
   * so covering it sends the meeting black or a frozen frame.
   */
  coverBlanksMeeting: boolean;
  /**
   * The Stage window's title as the shell set it, which is how the meeting tool's window picker
   * lists it; null until the shell reported it. The shell alone writes the title, so the cockpit
   * names the window by the shell's word, never by its own copy of the wording.
   */
  stageTitle: string | null;
}

export interface StageWindowTracking {
  status(): StageWindowStatus;
  subscribe(listener: Listener): () => void;
  /** The Stage window is open again, or for the first time. */
  opened(): void;
  /** The presentation ended; nothing said about its Stage holds any longer. */
  reset(): void;
  /** Whether the next entry must open or bring back the Stage window. */
  needsOpening(): boolean;
  /** Reads the shell's report once the Stage is open: its title, and can a covered Stage still reach the meeting? */
  checkCoverage(): Promise<void>;
}

const noStatus: StageWindowStatus = { window: null, coverBlanksMeeting: false, stageTitle: null };

function coverBlanksMeeting(report: readonly StageWindowInfo[]): boolean {
  const stage = report.find((window) => window.label === "stage");
  const main = report.find((window) => window.label === "main");
  if (!stage || stage.composited) return false;
  // On a screen of its own nothing of the cockpit covers it.
  return main === undefined || stage.monitor === null || stage.monitor === main.monitor;
}

/**
 * Follows the shell's word on the Stage window, so the cockpit never says "Client sees" of a
 * window the rep closed or minimised, and the next entry brings it back.
 */
export function stageWindowTracking(core: StoreCore): StageWindowTracking {
  const { platform } = core;
  const listeners = new Set<Listener>();
  let status = noStatus;
  const set = (next: Partial<StageWindowStatus>) => {
    status = { ...status, ...next };
    for (const listener of [...listeners]) listener();
  };

  const stopHearing = platform.onStageWindow((state) => {
    // Stop closes the window itself; that is no news to the rep.
    if (core.state.presenting.active) set({ window: state });
  });
  core.onDispose(stopHearing);

  return {
    status: () => status,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    opened: () => set({ window: "open" }),
    reset: () => {
      if (status !== noStatus) set(noStatus);
    },
    needsOpening: () => status.window === "closed" || status.window === "minimised",
    async checkCoverage() {
      try {
        const report = await platform.windowReport();
        const stage = report.find((window) => window.label === "stage");
        set({ coverBlanksMeeting: coverBlanksMeeting(report), stageTitle: stage?.title || null });
      } catch {
        // Nothing answered: there is nothing true to say.
      }
    },
  };
}
