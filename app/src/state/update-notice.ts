import { offeredBuild, type NoticeSnapshot } from "../lib/update.ts";
import type { PublishedBuild, UpdateCheck } from "../platform/types.ts";

export type UpdateNoticeAction =
  | { type: "update-answered"; result: UpdateCheck }
  | { type: "update-notice-toggled" }
  | { type: "update-deferred"; version: string }
  | { type: "update-held"; build: PublishedBuild }
  | { type: "update-install-started" }
  | { type: "update-install-ended"; started: string; installed: string | null }
  | { type: "update-restart-started" }
  | { type: "update-failed"; problem: string };

export function initialNotice(): NoticeSnapshot {
  return { result: null, open: false, deferred: null, busy: false, started: null, installed: null, waiting: null, problem: null };
}

export function updateNoticeReducer(notice: NoticeSnapshot, action: UpdateNoticeAction): NoticeSnapshot {
  switch (action.type) {
    case "update-answered": {
      // A failed install speaks of the build it tried; under another build's name it would mislead.
      const offerChanged = offeredBuild({ ...notice, result: action.result })?.version !== offeredBuild(notice)?.version;
      return { ...notice, result: action.result, problem: offerChanged ? null : notice.problem };
    }
    case "update-notice-toggled":
      return { ...notice, open: !notice.open };
    case "update-deferred":
      return { ...notice, deferred: action.version, open: false };
    case "update-held":
      return { ...notice, waiting: action.build };
    case "update-install-started":
      return { ...notice, busy: true, waiting: null, problem: null };
    case "update-install-ended":
      return { ...notice, busy: false, started: action.started, installed: action.installed ?? notice.installed };
    case "update-restart-started":
      return { ...notice, busy: true, problem: null };
    case "update-failed":
      return { ...notice, busy: false, problem: action.problem };
  }
}
