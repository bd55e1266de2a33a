import type { Platform, PublishedBuild, UpdateCheck } from "../../platform/types.ts";
import { UPDATE_RETRY_MS, UpdateChecker, offeredBuild, type NoticeSnapshot } from "../../lib/update.ts";
import { messageOf } from "./core.ts";

export const INSTALLER_STARTED =
  "The installer is starting. It closes this app and opens it again when the new build is in place; this laptop's library and sign-in stay where they are.";
export const DISK_IMAGE_OPENED =
  "The disk image is open. Drag Orvane Presenter into Applications, replacing the old copy, then reopen it.";

/**
 * The update notice's side of the store: asking the site, installing, and what the notice knows.
 * It lives as long as the window, not as the view: the library shell that holds the notice gives
 * way to the presenter screen, and a rep coming back must not be re-offered a deferred version or
 * set off a fresh check because the view was drawn again.
 */
export class UpdateNoticeModel {
  private snapshot: NoticeSnapshot = { result: null, open: false, deferred: null, busy: false, started: null, problem: null };
  private readonly listeners = new Set<() => void>();
  private readonly checker: UpdateChecker;

  constructor(
    private readonly platform: Platform,
    baseUrl: string,
    now: () => number = Date.now,
  ) {
    this.checker = new UpdateChecker(
      () => platform.checkForUpdate(baseUrl),
      (result) => this.answered(result),
      now,
    );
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
    this.set({ busy: true, problem: null });
    try {
      const outcome = await this.platform.installUpdate(build);
      this.set({ started: outcome.kind === "installer" ? INSTALLER_STARTED : DISK_IMAGE_OPENED });
    } catch (error) {
      this.set({ problem: messageOf(error, String(error)) });
    } finally {
      this.set({ busy: false });
    }
  }

  private set(change: Partial<NoticeSnapshot>): void {
    this.snapshot = { ...this.snapshot, ...change };
    for (const listener of [...this.listeners]) listener();
  }
}
