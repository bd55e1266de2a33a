import type { Action } from "./actions.ts";
import { withMeeting } from "./meeting.ts";
import type { AppState } from "./state.ts";
import { isConnectionMessage } from "./connection.ts";
import { initialState, ownEntry } from "./state.ts";
import { thumbnailKeyBelongsTo } from "../lib/thumbnails.ts";
import { stageLinkReducer } from "./stage.ts";
import { studioReducer } from "./studio.ts";
import { updateNoticeReducer } from "./update-notice.ts";

/** The state without the stored files, covers and run-of-show places of items gone from the disk. */
function withoutItems(state: AppState, itemIds: readonly string[]): AppState {
  if (itemIds.length === 0) return state;
  const gone = new Set(itemIds);
  const blobs = Object.fromEntries(Object.entries(state.blobs).filter(([id]) => !gone.has(id)));
  const thumbnails = Object.fromEntries(
    Object.entries(state.thumbnails).filter(([key]) => !itemIds.some((id) => thumbnailKeyBelongsTo(key, id))),
  );
  const planned = state.planned.filter((id) => !gone.has(id));
  return { ...state, blobs, thumbnails, planned: planned.length === state.planned.length ? state.planned : planned };
}

/**
 * The one way the window's state changes. Pure: every time it needs arrives on the action.
 * Cases that change nothing return the very same value so that nothing redraws.
 */
export function reducer(state: AppState, action: Action): AppState {
  switch (action.type) {
    case "booting":
      return { ...state, status: "booting", error: null };
    case "signed-out":
      // What belongs to the laptop rather than to the person survives (the run of show is the
      // person's); the message of a failed sign-in rides on this action because the reset would
      // otherwise wipe it.
      return {
        ...initialState(),
        status: "signed-out",
        notice: action.notice ?? null,
        error: action.error ?? null,
        local: state.local,
        blobs: state.blobs,
        thumbnails: state.thumbnails,
        // The server's reachability is the laptop's, not the person's.
        connection: state.connection,
        // As are the windows: the Stage window draws whatever it was last sent, and a version
        // the rep deferred stays deferred for whoever signs in next.
        stageLink: state.stageLink,
        updateNotice: state.updateNotice,
        keyOverrides: state.keyOverrides,
      };
    case "signed-in":
      return {
        ...state,
        status: "ready",
        error: null,
        user: action.user,
        device: action.device,
        manifest: action.manifest,
      };
    case "pending-password":
      return {
        ...state,
        status: "ready",
        error: null,
        manifest: null,
        user: action.user,
        device: action.device,
      };
    case "password-set":
      if (!state.user) return state;
      return { ...state, user: { ...state.user, mustChangePassword: false } };
    case "mirrored":
      return { ...state, mirroredKey: action.key };
    case "record-restored":
      return { ...state, local: action.local, blobs: action.blobs };
    case "catalogue-applied":
      return { ...withoutItems(state, action.goneItemIds), manifest: action.manifest, local: action.local };
    case "copy-evicted": {
      if (!ownEntry(state.blobs, action.itemId) && !ownEntry(state.local.versions, action.itemId)) return state;
      const { [action.itemId]: _blob, ...blobs } = state.blobs;
      const { [action.itemId]: _record, ...versions } = state.local.versions;
      return { ...state, blobs, local: { ...state.local, versions } };
    }
    case "sync-started":
      return { ...state, sync: { ...state.sync, running: true } };
    case "sync-ended":
      return { ...state, sync: { running: false, passes: state.sync.passes + 1 } };
    case "download-queued":
      return { ...state, downloads: { ...state.downloads, [action.entry.key]: action.entry } };
    case "download-progress": {
      const entry = ownEntry(state.downloads, action.key);
      if (!entry) return state;
      const next = { ...entry, phase: action.phase, bytesDone: action.bytesDone, totalBytes: action.totalBytes };
      return { ...state, downloads: { ...state.downloads, [action.key]: next } };
    }
    case "download-done": {
      // Several at once: a mirror ends files faster than a library's worth of records can be copied
      // per file. The ready record lands with the stored file, so an item's bytes never count as
      // neither in flight nor present.
      const downloads = { ...state.downloads };
      const blobs = { ...state.blobs };
      const versions = { ...state.local.versions };
      let thumbnails = state.thumbnails;
      for (const { key, blob, thumbnailHandle, thumbnailUrl } of action.finished) {
        delete downloads[key];
        blobs[blob.itemId] = blob;
        versions[blob.itemId] = { versionId: blob.versionId, state: "ready", path: blob.handle, verifiedAt: blob.verifiedAt };
        if (thumbnailHandle !== null && thumbnailUrl !== null) {
          if (thumbnails === state.thumbnails) thumbnails = { ...thumbnails };
          thumbnails[thumbnailHandle] = thumbnailUrl;
        }
      }
      return { ...state, downloads, thumbnails, blobs, local: { ...state.local, versions } };
    }
    case "download-failed": {
      const entry = ownEntry(state.downloads, action.key);
      if (!entry) return state;
      const next = { ...entry, phase: "failed" as const, error: action.error };
      return { ...state, downloads: { ...state.downloads, [action.key]: next } };
    }
    case "thumbnail":
      if (ownEntry(state.thumbnails, action.key) === action.url) return state;
      return { ...state, thumbnails: { ...state.thumbnails, [action.key]: action.url } };
    case "select-item":
      return { ...state, selectedItemId: action.itemId };
    case "suggestion":
      return { ...state, suggestion: action.suggestion };
    case "plan-set":
      return { ...state, planned: [...action.itemIds] };
    case "keys-changed":
      return { ...state, keyOverrides: action.overrides };
    case "meetings-set":
      return { ...state, meetings: action.meetings, meetingSummaryOpen: false };
    case "meeting-recorded":
      return { ...state, meetings: withMeeting(state.meetings, action.meeting), meetingSummaryOpen: true };
    case "meeting-summary-closed":
      return { ...state, meetingSummaryOpen: false };
    case "notice":
      return { ...state, notice: action.notice };
    case "error":
      return { ...state, error: action.error };
    case "facets":
      return { ...state, addedFacets: action.added };
    case "present-start": {
      // A list presented while presenting replaces the queue, so the cockpit names the item on the
      // Stage; the clock runs on.
      const startedAtMs = state.presenting.active ? (state.presenting.startedAtMs ?? action.nowMs) : action.nowMs;
      return {
        ...state,
        stageUrl: action.stageUrl,
        presenting: {
          active: true,
          index: action.index,
          queue: [...action.queue],
          blank: false,
          startedAtMs,
          elapsedMs: action.nowMs - startedAtMs,
          deckPage: 1,
          link: null,
        },
      };
    }
    case "present-goto": {
      const last = Math.max(state.presenting.queue.length - 1, 0);
      const index = Math.min(Math.max(action.index, 0), last);
      // After Stop the queue and position remain, so moving on starts presenting again there.
      const clock = state.presenting.active ? {} : { active: true, startedAtMs: action.nowMs, elapsedMs: 0 };
      // The new entry goes out unblanked; a flag left set would make the next Blank press a no-op.
      const presenting = { ...state.presenting, ...clock, index, deckPage: Math.max(1, action.deckPage ?? 1), blank: false, link: null };
      return { ...state, stageUrl: action.stageUrl, presenting };
    }
    case "present-blank":
      return { ...state, presenting: { ...state.presenting, blank: action.blank } };
    case "present-deck-page": {
      // A link belongs to the page it was on; the same page again keeps it playing.
      const page = Math.max(1, action.page);
      const link = page === state.presenting.deckPage ? state.presenting.link : null;
      return { ...state, presenting: { ...state.presenting, deckPage: page, link } };
    }
    case "present-link":
      return { ...state, presenting: { ...state.presenting, link: action.url } };
    case "present-stop":
      return { ...state, stageUrl: null, presenting: { ...state.presenting, active: false, blank: false, link: null } };
    case "tick": {
      const { startedAtMs } = state.presenting;
      const elapsedMs = startedAtMs === null ? 0 : action.nowMs - startedAtMs;
      return { ...state, presenting: { ...state.presenting, elapsedMs } };
    }
    case "server-answered": {
      const connection = { reachable: true, lastAnsweredAtMs: action.nowMs };
      if (state.connection.reachable !== false) return { ...state, connection };
      // A sentence about the lost connection is wrong the moment the server answers again. The
      // transfers the outage failed are owed too: forgetting which catalogue was mirrored lets
      // the automatic pass run again, so the mirror completes without the rep asking.
      return {
        ...state,
        connection,
        mirroredKey: null,
        error: isConnectionMessage(state.error) ? null : state.error,
        notice: isConnectionMessage(state.notice) ? null : state.notice,
      };
    }
    case "server-unreachable":
      if (state.connection.reachable === false) return state;
      return { ...state, connection: { ...state.connection, reachable: false } };
    case "studio-requested":
    case "studio-answered":
    case "studio-failed": {
      const studio = studioReducer(state.studio, action);
      return studio === state.studio ? state : { ...state, studio };
    }
    case "stage-reported":
    case "stage-window-heard":
    case "stage-window-forgotten":
    case "stage-view-shown":
    case "key-reach-heard": {
      const stageLink = stageLinkReducer(state.stageLink, action);
      return stageLink === state.stageLink ? state : { ...state, stageLink };
    }
    case "update-answered":
    case "update-notice-toggled":
    case "update-deferred":
    case "update-held":
    case "update-install-started":
    case "update-install-ended":
    case "update-restart-started":
    case "update-failed":
      return { ...state, updateNotice: updateNoticeReducer(state.updateNotice, action) };
    default:
      return state;
  }
}
