import type { StageWindowInfo } from "../../platform/types.ts";
import type { StoreCore } from "./core.ts";
import { messageOf } from "./core.ts";
import { disposableSleep } from "./store-timers.ts";

/** Long enough for a cold web view to mount on a slow laptop. */
export const STAGE_LOAD_CHECK_MS = 5_000;
/** Destroying a window is a message to the shell's event loop; this gives it time to run. */
export const STAGE_CLOSE_CHECK_MS = 250;

export const NO_STAGE_TO_CLOSE =
  "There was no Stage window in this copy of the app to close. If one is still on screen, it belongs to another copy: quit every Orvane Presenter process and start again.";

/** How a window is named in messages: enough to tell a stray window from the one just opened. */
export function describeWindow(window: StageWindowInfo): string {
  return `${window.label} — ${window.url || "no address"}, ${window.visible ? "visible" : "hidden"}`;
}

export function stageNotLoadedError(window: StageWindowInfo): string {
  return `The Stage window opened but no page loaded in it, so the client's screen is black: ${describeWindow(window)}. Press Present again — the same window is reused and a second attempt usually loads it — and quit every other copy of Orvane Presenter, because a window left behind by an older install looks exactly like this one.`;
}

export interface StageWindowChecks {
  /** After an open: did a page really load in the window? */
  checkLoaded(): Promise<void>;
  /**
   * Closes the Stage window and says so when something else is still on screen. `closedAlready`:
   * the rep closed it during the presentation, so finding none to close is expected.
   */
  closeAndConfirm(closedAlready: boolean): Promise<void>;
}

/** Opening or closing a window and the window doing so are different facts; these check the second. */
export function stageWindowChecks(core: StoreCore): StageWindowChecks {
  const { platform } = core;
  const sleep = disposableSleep(core);

  async function checkLoaded(): Promise<void> {
    await sleep(STAGE_LOAD_CHECK_MS);
    let report: StageWindowInfo[];
    try {
      report = await platform.windowReport();
    } catch {
      return;
    }
    const stage = report.find((window) => window.label === "stage");
    // Only an explicit false is a fault: null means nothing can answer, not that nothing loaded.
    if (stage && stage.mounted === false) core.error(stageNotLoadedError(stage));
  }

  async function closeAndConfirm(closedAlready: boolean): Promise<void> {
    try {
      const outcome = await platform.closeStageWindow();
      await sleep(STAGE_CLOSE_CHECK_MS);
      const report = await platform.windowReport();
      const stage = report.find((window) => window.label === "stage" && window.visible);
      if (stage) {
        core.error(
          outcome.existed
            ? `The Stage window did not close: ${describeWindow(stage)}`
            : `A window called stage is open that the close command could not find: ${describeWindow(stage)}`,
        );
      } else if (!outcome.existed) {
        const others = report.filter((window) => window.visible && window.label !== "main");
        if (others.length > 0) {
          core.error(`The Stage window closed, and these windows did not: ${others.map(describeWindow).join("; ")}`);
        } else if (!closedAlready) {
          core.notice(NO_STAGE_TO_CLOSE);
        }
      }
    } catch (error) {
      core.error(`The Stage window would not close: ${messageOf(error, "no reason was given")}`);
    }
  }

  return { checkLoaded, closeAndConfirm };
}
