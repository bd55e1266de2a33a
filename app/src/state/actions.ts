import type { AddedFacets, CatalogManifest, KeyOverrides, LocalLibraryState, RunOfShowSuggestion } from "@orvane/shared";
import type { DownloadPhase, StoredBlob } from "../platform/types.ts";
import type { DownloadEntry, SessionDevice, SessionUser } from "./state.ts";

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
  | {
      type: "signed-in";
      user: SessionUser;
      device: SessionDevice;
      manifest: CatalogManifest;
      local: LocalLibraryState;
      blobs: Record<string, StoredBlob>;
    }
  | {
      type: "pending-password";
      user: SessionUser;
      device: SessionDevice;
      local: LocalLibraryState;
      blobs: Record<string, StoredBlob>;
    }
  | { type: "password-set" }
  | { type: "mirrored"; key: string }
  | { type: "manifest"; manifest: CatalogManifest }
  | { type: "local"; local: LocalLibraryState }
  | { type: "blobs"; blobs: Record<string, StoredBlob>; thumbnails?: Record<string, string> }
  | { type: "sync-status"; running: boolean; passes?: number }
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
  | { type: "present-start"; queue: readonly string[]; index: number; stageUrl: string | null; nowMs: number }
  | { type: "present-goto"; index: number; stageUrl: string | null }
  | { type: "present-blank"; blank: boolean }
  | { type: "present-deck-page"; page: number }
  | { type: "present-stop" }
  | { type: "stage-url"; stageUrl: string | null }
  | { type: "tick"; nowMs: number }
  | { type: "server-answered"; nowMs: number }
  | { type: "server-unreachable" }
  | { type: "keys-changed"; overrides: KeyOverrides };

export type ActionType = Action["type"];
