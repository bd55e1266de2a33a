import type { DownloadPhase } from "../../platform/types.ts";

export interface ProgressReport {
  key: string;
  phase: DownloadPhase;
  bytesDone: number;
  totalBytes: number;
}

/** Runs `work` once, before the window next draws. */
export type FrameScheduler = (work: () => void) => void;

/** The next animation frame in a page; elsewhere (a headless store) the next turn of the event loop. */
export const nextFrame: FrameScheduler = (work) => {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => work());
  else setTimeout(work, 0);
};

/**
 * Keeps the latest report of each transfer and hands them on once per frame. The shell reports
 * every chunk it receives, far more often than a screen can draw, and every report that reached
 * the state would redraw each view that shows progress.
 */
export class ProgressFrames {
  private readonly pending = new Map<string, ProgressReport>();
  private scheduled = false;

  constructor(
    private readonly deliver: (report: ProgressReport) => void,
    private readonly schedule: FrameScheduler = nextFrame,
  ) {}

  report(report: ProgressReport): void {
    this.pending.set(report.key, report);
    if (this.scheduled) return;
    this.scheduled = true;
    this.schedule(() => this.flush());
  }

  /** A transfer that ended or started over must not be followed by a report made before. */
  forget(key: string): void {
    this.pending.delete(key);
  }

  private flush(): void {
    this.scheduled = false;
    const reports = [...this.pending.values()];
    this.pending.clear();
    for (const report of reports) this.deliver(report);
  }
}
