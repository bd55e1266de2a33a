import { meetingRecord, onStage, sameOnStage, startTally, tallyMove, type MeetingTally } from "../meeting.ts";
import type { StoreCore } from "./core.ts";

/**
 * Times what the client saw, entry by entry and deck page by deck page, from Present to Stop,
 * and at Stop keeps the meeting in numbers with the person's record and puts it up for the rep.
 */
export function tallyMeetings(core: StoreCore): void {
  let tally: MeetingTally | null = null;
  core.watch((previous, next) => {
    const was = onStage(previous);
    const now = onStage(next);
    const nowMs = Date.now();
    if (next.presenting.active && tally === null) tally = startTally(nowMs);
    if (tally !== null && !sameOnStage(was, now)) tally = tallyMove(tally, now, nowMs);
    if (tally === null || !previous.presenting.active || next.presenting.active) return;
    const meeting = meetingRecord(tally, next, nowMs);
    tally = null;
    if (meeting.entries.length === 0) return;
    core.dispatch({ type: "meeting-recorded", meeting });
    void core.persist();
  });
}
