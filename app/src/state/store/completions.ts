import type { FinishedDownload } from "../actions.ts";

/**
 * How long a finished transfer may wait to enter the state with the others that end meanwhile.
 * Entering it copies the laptop's records of the whole library, so one copy per file would make
 * each file of a large library's first mirror dearer than the last.
 */
export const COMMIT_INTERVAL_MS = 100;

/** Collects finished transfers and hands them on together, a few times a second. */
export class Completions {
  private pending: FinishedDownload[] = [];
  private due: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly commit: (finished: FinishedDownload[]) => void) {}

  add(finished: FinishedDownload): void {
    this.pending.push(finished);
    this.due ??= setTimeout(() => this.flush(), COMMIT_INTERVAL_MS);
  }

  /** What is waiting is handed on now. */
  flush(): void {
    if (this.due !== null) clearTimeout(this.due);
    this.due = null;
    if (this.pending.length === 0) return;
    const finished = this.pending;
    this.pending = [];
    this.commit(finished);
  }
}
