import type { AddedFacets, CatalogManifest, KeyOverrides, LocalLibraryState, RunOfShowSuggestion } from "@orvane/shared";
import type { MeetingRecord } from "./meeting-record.ts";
import type { DownloadPhase, StoredBlob } from "../platform/types.ts";
import type { DownloadEntry, SessionDevice, SessionUser } from "./state.ts";
import type { StageLinkAction } from "./stage.ts";
import type { StudioAction } from "./studio.ts";
import type { UpdateNoticeAction } from "./update-notice.ts";

/** A transfer that ended verified, with its cover when one came along. */
export interface FinishedDownload {
  key: string;
  blob: StoredBlob;
  thumbnailHandle: string | null;
  thumbnailUrl: string | null;
}

export type Action =
  | { type: "booting" }
  | { type: "signed-out"; notice?: string | null; error?: string | null }
  /** The laptop's records are the laptop's: signing in, like signing out, leaves them as they are. */
  | { type: "signed-in"; user: SessionUser; device: SessionDevice; manifest: CatalogManifest }
  | { type: "pending-password"; user: SessionUser; device: SessionDevice }
  | { type: "password-set" }
  | { type: "mirrored"; key: string }
  /** Boot read the laptop's record and held it against the files the shell lists. */
  | { type: "record-restored"; local: LocalLibraryState; blobs: Record<string, StoredBlob> }
  /**
   * A catalogue was applied: `local` is the laptop's record under it, and the gone items' files
   * are off the disk, so their stored files, covers and places in the run of show go too.
   */
  | { type: "catalogue-applied"; manifest: CatalogManifest; local: LocalLibraryState; goneItemIds: readonly string[] }
  /** The rep deleted an item's local copy. */
  | { type: "copy-evicted"; itemId: string }
  | { type: "sync-started" }
  /** A pass ended, whether or not it fetched everything: the sync gate counts passes that tried. */
  | { type: "sync-ended" }
  | { type: "download-queued"; entry: DownloadEntry }
  | { type: "download-progress"; key: string; phase: DownloadPhase; bytesDone: number; totalBytes: number }
  | { type: "download-done"; finished: FinishedDownload[] }
  | { type: "download-failed"; key: string; error: string }
  | { type: "thumbnail"; key: string; url: string }
  | { type: "select-item"; itemId: string | null }
  | { type: "suggestion"; suggestion: RunOfShowSuggestion | null }
  | { type: "plan-set"; itemIds: readonly string[] }
  | { type: "notice"; notice: string | null }
  | { type: "error"; error: string | null }
  | { type: "facets"; added: AddedFacets }
  /** The rep presented a list: it starts the presentation, or replaces the queue of the one running. */
  | { type: "present-start"; queue: readonly string[]; index: number; stageUrl: string; nowMs: number }
  /** An entry of the presentation's own queue went on the Stage (Next, Previous, a cockpit row), on `deckPage` or page 1. */
  | { type: "present-goto"; index: number; stageUrl: string; nowMs: number; deckPage?: number }
  | { type: "present-blank"; blank: boolean }
  | { type: "present-deck-page"; page: number }
  /** A link on the deck's page plays on the Stage in place of the page, or (null) the page is back. */
  | { type: "present-link"; url: string | null }
  | { type: "present-stop" }
  | { type: "tick"; nowMs: number }
  | { type: "server-answered"; nowMs: number }
  | { type: "server-unreachable" }
  | StudioAction
  | StageLinkAction
  | UpdateNoticeAction
  | { type: "keys-changed"; overrides: KeyOverrides }
  /** The meetings kept for the person now signed in, or none when nobody is. */
  | { type: "meetings-set"; meetings: MeetingRecord[] }
  /** A presentation ended; its numbers are shown to the rep at once. */
  | { type: "meeting-recorded"; meeting: MeetingRecord }
  | { type: "meeting-summary-closed" };

export type ActionType = Action["type"];
