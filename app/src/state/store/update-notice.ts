import type { Platform, PublishedBuild } from "../../platform/types.ts";
import { UPDATE_RETRY_MS, UpdateChecker, type NoticeSnapshot } from "../../lib/update.ts";
import type { Action } from "../actions.ts";
import type { AppState } from "../state.ts";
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

/** The window's state, where what the notice knows is kept. */
export interface NoticeHost {
  readonly state: AppState;
  dispatch(action: Action): void;
}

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
 * The update notice's side of the store: asking the site, installing and restarting into the new
 * build; what the notice knows is `state.updateNotice`. It lives as long as the window, not as
 * the view: the library shell that holds the notice gives way to the presenter screen, and a rep
 * coming back must not be re-offered a deferred version or set off a fresh check because the
 * view was drawn again.
 */
export class UpdateNoticeModel {
  private readonly checker: UpdateChecker;
  private readonly presenting: PresentingSignal;

  constructor(
    private readonly host: NoticeHost,
    private readonly platform: Platform,
    baseUrl: string,
    options: UpdateNoticeOptions = {},
  ) {
    this.presenting = options.presenting ?? neverPresenting;
    this.checker = new UpdateChecker(
      () => platform.checkForUpdate(baseUrl),
      (result) => host.dispatch({ type: "update-answered", result }),
      options.now,
    );
    // An install asked for during a presentation starts at Stop, never in the meeting.
    this.presenting.subscribe(() => {
      const waiting = this.state.waiting;
      if (waiting && !this.presenting.active()) void this.install(waiting);
    });
  }

  get state(): NoticeSnapshot {
    return this.host.state.updateNotice;
  }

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

  toggle(): void {
    this.host.dispatch({ type: "update-notice-toggled" });
  }

  notNow(build: PublishedBuild): void {
    this.host.dispatch({ type: "update-deferred", version: build.version });
  }

  async install(build: PublishedBuild): Promise<void> {
    if (this.state.busy) return;
    if (this.presenting.active()) {
      this.host.dispatch({ type: "update-held", build });
      return;
    }
    this.host.dispatch({ type: "update-install-started" });
    try {
      const outcome = await this.platform.installUpdate(build);
      this.host.dispatch(
        outcome.kind === "disk-image"
          ? { type: "update-install-ended", started: DISK_IMAGE_OPENED, installed: null }
          : { type: "update-install-ended", started: installedSentence(build.version), installed: build.version },
      );
    } catch (error) {
      this.host.dispatch({ type: "update-failed", problem: installProblem(error) });
    }
  }

  /** Starts the installed build, opening at `resume`, and lets it replace this process; never in a meeting. */
  async restart(resume: string): Promise<void> {
    const { busy, installed } = this.state;
    if (busy || !installed || this.presenting.active()) return;
    this.host.dispatch({ type: "update-restart-started" });
    try {
      await this.platform.restart(resume);
    } catch (error) {
      this.host.dispatch({ type: "update-failed", problem: installProblem(error) });
    }
  }
}
