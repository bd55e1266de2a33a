import { compareVersions } from "@orvane/shared";
import type { PublishedBuild, UpdateCheck } from "../platform/types.ts";

/** How long a check that reached the site stands before another is worth making. */
export const UPDATE_RECHECK_MS = 30 * 60_000;
/** How long a check that did not reach the site stands; also the period of the notice's timer. */
export const UPDATE_RETRY_MS = 2 * 60_000;

export interface LastCheck {
  /** When the check was started, epoch milliseconds. */
  atMs: number;
  /** The site answered with a build, whatever its version. */
  reached: boolean;
}

export type UpdateVerdict =
  | { kind: "silent"; because: "up-to-date" | "unreachable" }
  | { kind: "available"; build: PublishedBuild };

export function isNewerVersion(published: string, running: string): boolean {
  return compareVersions(published, running) > 0;
}

/** Never offers a downgrade: a build republished after a broken newer one must not call reps back. */
export function updateVerdict(check: UpdateCheck): UpdateVerdict {
  if (!check.build) return { kind: "silent", because: "unreachable" };
  if (!isNewerVersion(check.build.version, check.running)) return { kind: "silent", because: "up-to-date" };
  return { kind: "available", build: check.build };
}

/** What the update notice knows, for the life of the window. */
export interface NoticeSnapshot {
  result: UpdateCheck | null;
  open: boolean;
  /** The version the rep answered "Not now" to; forgotten when the application restarts. */
  deferred: string | null;
  busy: boolean;
  /** The sentence shown once an install ended, in place of the buttons. */
  started: string | null;
  /** The build installed over the running one, which "Restart now" brings up; null until then. */
  installed: string | null;
  /** "Update now" was pressed while presenting; the install waits for Stop. */
  waiting: PublishedBuild | null;
  problem: string | null;
}

/** The build to offer, or null when the notice shows nothing. */
export function offeredBuild(snapshot: NoticeSnapshot): PublishedBuild | null {
  if (!snapshot.result) return null;
  const verdict = updateVerdict(snapshot.result);
  if (verdict.kind !== "available" || verdict.build.version === snapshot.deferred) return null;
  return verdict.build;
}

export function shouldRecheck(last: LastCheck | null, nowMs: number): boolean {
  if (!last) return true;
  return nowMs - last.atMs >= (last.reached ? UPDATE_RECHECK_MS : UPDATE_RETRY_MS);
}

/**
 * Asks the site at most as often as the policy allows. The stamp is taken before asking, so a
 * check that hangs or fails still counts and frequent focusing does not become frequent requests.
 */
export class UpdateChecker {
  private last: LastCheck | null = null;

  constructor(
    private readonly check: () => Promise<UpdateCheck>,
    private readonly onAnswer: (answer: UpdateCheck) => void,
    private readonly now: () => number = Date.now,
  ) {}

  get lastCheck(): LastCheck | null {
    return this.last;
  }

  async ask(): Promise<void> {
    const atMs = this.now();
    if (!shouldRecheck(this.last, atMs)) return;
    this.last = { atMs, reached: false };
    let answer: UpdateCheck;
    try {
      answer = await this.check();
    } catch {
      // The platform answers every ordinary failure as "nothing to compare"; a throwing call is an
      // adapter fault a rep can do nothing about.
      return;
    }
    this.last = { atMs, reached: answer.build !== null };
    this.onAnswer(answer);
  }
}
