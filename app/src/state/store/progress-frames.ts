import type { DownloadPhase } from "../../platform/types.ts";

export interface ProgressReport {
  key: string;
  phase: DownloadPhase;
  bytesDone: number;
  totalBytes: number;
}

/** Runs `work` once, a little later. */
export type FrameScheduler = (work: () => void) => void;

/** Often enough for a bar to be seen moving, seldom enough that drawing it costs the page little: a frame drawn in software is dear. */
export const PROGRESS_INTERVAL_MS = 500;

export const afterInterval: FrameScheduler = (work) => {
  setTimeout(work, PROGRESS_INTERVAL_MS);
};

/**
 * Keeps the latest report of each transfer and hands them on a few times a second. Every report
 * that reached the state would redraw each view that shows progress, and a page busy drawing
 * answers the shell late, which slows the very transfers it reports on.
 */
export class ProgressFrames {
  private readonly pending = new Map<string, ProgressReport>();
  private scheduled = false;

  constructor(
    private readonly deliver: (report: ProgressReport) => void,
    private readonly schedule: FrameScheduler = afterInterval,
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
