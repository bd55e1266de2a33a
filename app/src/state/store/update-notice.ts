import type { Platform, PublishedBuild, UpdateCheck } from "../../platform/types.ts";
import { UPDATE_RETRY_MS, UpdateChecker, offeredBuild, type NoticeSnapshot } from "../../lib/update.ts";
import { messageOf } from "./core.ts";

export const installedSentence = (version: string): string => `Orvane Presenter ${version} is installed. Restart to use it.`;
export const DISK_IMAGE_OPENED =
  "The disk image is open. Drag Orvane Presenter into Applications, replacing the old copy, then reopen it.";

/** Whether the window presents, and a way to hear it stop. */
export interface PresentingSignal {
  active(): boolean;
  subscribe(listener: () => void): () => void;
}

const neverPresenting: PresentingSignal = { active: () => false, subscribe: () => () => undefined };

export interface UpdateNoticeOptions {
  presenting?: PresentingSignal;
  now?: () => number;
}

/**
 * The shell's failure texts name what failed in lower case, for the log as much as for a person;
 * in the panel they read as one sentence.
 */
export function installProblem(error: unknown): string {
  const text = messageOf(error, String(error)).trim();
  const sentence = text.charAt(0).toUpperCase() + text.slice(1);
  return /[.!?]$/.test(sentence) ? sentence : `${sentence}.`;
}

/**
 * The update notice's side of the store: asking the site, installing, restarting into the new build,
 * and what the notice knows. It lives as long as the window, not as the view: the library shell
 * that holds the notice gives way to the presenter screen, and a rep coming back must not be
 * re-offered a deferred version or set off a fresh check because the view was drawn again.
 */
export class UpdateNoticeModel {
  private snapshot: NoticeSnapshot = {
    result: null,
    open: false,
    deferred: null,
    busy: false,
    started: null,
    installed: null,
    waiting: null,
    problem: null,
  };
  private readonly listeners = new Set<() => void>();
  private readonly checker: UpdateChecker;
  private readonly presenting: PresentingSignal;

  constructor(
    private readonly platform: Platform,
    baseUrl: string,
    options: UpdateNoticeOptions = {},
  ) {
    this.presenting = options.presenting ?? neverPresenting;
    this.checker = new UpdateChecker(
      () => platform.checkForUpdate(baseUrl),
      (result) => this.answered(result),
      options.now,
    );
    // An install asked for during a presentation starts at Stop, never in the meeting.
    this.presenting.subscribe(() => {
      const waiting = this.snapshot.waiting;
      if (waiting && !this.presenting.active()) void this.install(waiting);
    });
  }

  get state(): NoticeSnapshot {
    return this.snapshot;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  ask(): Promise<void> {
    if (!this.platform.capabilities.selfUpdate) return Promise.resolve();
    return this.checker.ask();
  }

  /**
   * Asks now, whenever the window gains focus and on a timer, while the notice is shown; answers
   * the function that stops it. The timer runs at the shortest wait the policy can ask for, so a
   * window kept in front (which never fires a focus event) still learns of a build published meanwhile.
   */
  keepAsking(): () => void {
    const ask = (): void => void this.ask();
    ask();
    window.addEventListener("focus", ask);
    const timer = setInterval(ask, UPDATE_RETRY_MS);
    return () => {
      window.removeEventListener("focus", ask);
      clearInterval(timer);
    };
  }

  private answered(result: UpdateCheck): void {
    const before = offeredBuild(this.snapshot)?.version;
    const next = { ...this.snapshot, result };
    // A failed install speaks of the build it tried; under another build's name it would mislead.
    const offerChanged = offeredBuild(next)?.version !== before;
    this.set(offerChanged ? { result, problem: null } : { result });
  }

  toggle(): void {
    this.set({ open: !this.snapshot.open });
  }

  notNow(build: PublishedBuild): void {
    this.set({ deferred: build.version, open: false });
  }

  async install(build: PublishedBuild): Promise<void> {
    if (this.snapshot.busy) return;
    if (this.presenting.active()) {
      this.set({ waiting: build });
      return;
    }
    this.set({ busy: true, waiting: null, problem: null });
    try {
      const outcome = await this.platform.installUpdate(build);
      this.set(
        outcome.kind === "disk-image"
          ? { started: DISK_IMAGE_OPENED }
          : { started: installedSentence(build.version), installed: build.version },
      );
    } catch (error) {
      this.set({ problem: installProblem(error) });
    } finally {
      this.set({ busy: false });
    }
  }

  /** Starts the installed build, opening at `resume`, and lets it replace this process; never in a meeting. */
  async restart(resume: string): Promise<void> {
    if (this.snapshot.busy || !this.snapshot.installed || this.presenting.active()) return;
    this.set({ busy: true, problem: null });
    try {
      await this.platform.restart(resume);
    } catch (error) {
      this.set({ problem: installProblem(error), busy: false });
    }
  }

  private set(change: Partial<NoticeSnapshot>): void {
    this.snapshot = { ...this.snapshot, ...change };
    for (const listener of [...this.listeners]) listener();
  }
}
