import { emptyStageState, type ShortcutReach, type StageReport, type StageState, type StageWindowState } from "../platform/types.ts";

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
  /** A monitor plugged in beside the windowed Stage that it could fill, until the rep answers. */
  offeredMonitor: number | null;
}

/** What the Stage window draws. */
export interface StageView {
  state: StageState;
  /** Bumped to draw the Stage afresh, so a file that failed is read again rather than remembered. */
  attempt: number;
}

/** The two windows' word on the Stage: the cockpit's side and the Stage window's own. */
export interface StageLinkState {
  /** What the Stage window last said about the address on the Stage; null before it said anything. */
  report: StageReport | null;
  status: StageWindowStatus;
  /** Only the Stage window draws from this. */
  view: StageView;
  /** What the desktop last said the presenting keys reach; null before it said anything. */
  keyReach: ShortcutReach | null;
}

export type StageLinkAction =
  | { type: "stage-reported"; report: StageReport | null }
  | { type: "stage-window-heard"; status: Partial<StageWindowStatus> }
  | { type: "stage-window-forgotten" }
  | { type: "stage-view-shown"; view: StageView }
  | { type: "key-reach-heard"; reach: ShortcutReach };

const noStatus: StageWindowStatus = { window: null, coverBlanksMeeting: false, stageTitle: null, offeredMonitor: null };

export function initialStageLink(): StageLinkState {
  return { report: null, status: noStatus, view: { state: emptyStageState, attempt: 0 }, keyReach: null };
}

export function stageLinkReducer(link: StageLinkState, action: StageLinkAction): StageLinkState {
  switch (action.type) {
    case "stage-reported":
      return link.report === action.report ? link : { ...link, report: action.report };
    case "stage-window-heard":
      return { ...link, status: { ...link.status, ...action.status } };
    case "stage-window-forgotten":
      return link.status === noStatus ? link : { ...link, status: noStatus };
    case "stage-view-shown":
      return { ...link, view: action.view };
    case "key-reach-heard":
      return { ...link, keyReach: action.reach };
  }
}
