import type { DownloadPhase } from "../../platform/types.ts";
import type { DownloadEntry } from "../state.ts";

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

export interface FrameDelivery {
  /** A transfer that started enters the state. */
  enter(entry: DownloadEntry): void;
  report(report: ProgressReport): void;
}

/**
 * Keeps the transfers that started and the latest report of each, and hands them on a few times a
 * second. Every change that reached the state would redraw each view that shows progress, and a
 * page busy drawing answers the shell late, which slows the very transfers it reports on. A small
 * file ends well within one interval: it never enters the state as a transfer at all, so a mirror
 * of many such files changes the state once per batch of completions rather than once per file.
 */
export class ProgressFrames {
  private readonly started = new Map<string, DownloadEntry>();
  private readonly pending = new Map<string, ProgressReport>();
  private scheduled = false;

  constructor(
    private readonly deliver: FrameDelivery,
    private readonly schedule: FrameScheduler = afterInterval,
  ) {}

  start(entry: DownloadEntry): void {
    this.forget(entry.key);
    this.started.set(entry.key, entry);
    this.soon();
  }

  report(report: ProgressReport): void {
    this.pending.set(report.key, report);
    this.soon();
  }

  /** A transfer that ended verified must not be followed by its entry or a report made before. */
  forget(key: string): void {
    this.started.delete(key);
    this.pending.delete(key);
  }

  /** A transfer that failed enters the state now, however young, so its failure has an entry to land on. */
  enterNow(key: string): void {
    const entry = this.started.get(key);
    this.forget(key);
    if (entry) this.deliver.enter(entry);
  }

  private soon(): void {
    if (this.scheduled) return;
    this.scheduled = true;
    this.schedule(() => this.flush());
  }

  private flush(): void {
    this.scheduled = false;
    const entries = [...this.started.values()];
    const reports = [...this.pending.values()];
    this.started.clear();
    this.pending.clear();
    for (const entry of entries) this.deliver.enter(entry);
    for (const report of reports) this.deliver.report(report);
  }
}
