import type { Action } from "./actions.ts";
import type { AppState } from "./state.ts";
import { isConnectionMessage } from "./connection.ts";
import { initialState, ownEntry } from "./state.ts";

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
        local: action.local,
        blobs: action.blobs,
      };
    case "pending-password":
      return {
        ...state,
        status: "ready",
        error: null,
        manifest: null,
        user: action.user,
        device: action.device,
        local: action.local,
        blobs: action.blobs,
      };
    case "password-set":
      if (!state.user) return state;
      return { ...state, user: { ...state.user, mustChangePassword: false } };
    case "mirrored":
      return { ...state, mirroredKey: action.key };
    case "manifest":
      return { ...state, manifest: action.manifest };
    case "local":
      return { ...state, local: action.local };
    case "blobs":
      return action.thumbnails
        ? { ...state, blobs: action.blobs, thumbnails: action.thumbnails }
        : { ...state, blobs: action.blobs };
    case "sync-status":
      return { ...state, sync: { running: action.running, passes: action.passes ?? state.sync.passes } };
    case "download-queued":
      return { ...state, downloads: { ...state.downloads, [action.entry.key]: action.entry } };
    case "download-progress": {
      const entry = ownEntry(state.downloads, action.key);
      if (!entry) return state;
      const next = { ...entry, phase: action.phase, bytesDone: action.bytesDone, totalBytes: action.totalBytes };
      return { ...state, downloads: { ...state.downloads, [action.key]: next } };
    }
    case "download-done": {
      // Several at once: a mirror ends files faster than a library's worth of records can be copied per file.
      const downloads = { ...state.downloads };
      const blobs = { ...state.blobs };
      let thumbnails = state.thumbnails;
      for (const { key, blob, thumbnailHandle, thumbnailUrl } of action.finished) {
        delete downloads[key];
        blobs[blob.itemId] = blob;
        if (thumbnailHandle !== null && thumbnailUrl !== null) {
          if (thumbnails === state.thumbnails) thumbnails = { ...thumbnails };
          thumbnails[thumbnailHandle] = thumbnailUrl;
        }
      }
      return { ...state, downloads, thumbnails, blobs };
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
    case "notice":
      return { ...state, notice: action.notice };
    case "error":
      return { ...state, error: action.error };
    case "facets":
      return { ...state, addedFacets: action.added };
    case "present-start":
      return {
        ...state,
        stageUrl: action.stageUrl,
        presenting: {
          active: true,
          index: action.index,
          queue: [...action.queue],
          blank: false,
          startedAtMs: action.nowMs,
          elapsedMs: 0,
          deckPage: 1,
        },
      };
    case "present-goto": {
      const last = Math.max(state.presenting.queue.length - 1, 0);
      const index = Math.min(Math.max(action.index, 0), last);
      return { ...state, stageUrl: action.stageUrl, presenting: { ...state.presenting, index, deckPage: 1 } };
    }
    case "present-blank":
      return { ...state, presenting: { ...state.presenting, blank: action.blank } };
    case "present-deck-page":
      return { ...state, presenting: { ...state.presenting, deckPage: Math.max(1, action.page) } };
    case "present-stop":
      return { ...state, stageUrl: null, presenting: { ...state.presenting, active: false, blank: false } };
    case "stage-url":
      return { ...state, stageUrl: action.stageUrl };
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
    default:
      return state;
  }
}
