import type { AddedFacets, CatalogManifest, KeyOverrides, LocalLibraryState, RunOfShowSuggestion, UserRole } from "@orvane/shared";
import type { MeetingRecord } from "./meeting-record.ts";
import { emptyAddedFacets, emptyLocalState } from "@orvane/shared";
import type { DownloadPhase, StoredBlob } from "../platform/types.ts";
import { initialStageLink, type StageLinkState } from "./stage.ts";
import { initialStudio, type StudioState } from "./studio.ts";
import { initialNotice } from "./update-notice.ts";
import type { NoticeSnapshot } from "../lib/update.ts";

/** The signed-in account as the server last described it. */
export interface SessionUser {
  id: string;
  name: string;
  email: string;
  role: UserRole;
  mustChangePassword: boolean;
}

/** The device record the server created for this sign-in. */
export interface SessionDevice {
  id: string;
  name: string;
  platform: string;
}

export type DownloadEntryPhase = "queued" | DownloadPhase | "failed";

/** The one wording of a transfer's phase, shared by the sync gate and the mirror chip. */
export const DOWNLOAD_PHASE_LABELS: Readonly<Record<DownloadEntryPhase, string>> = {
  queued: "Waiting",
  connecting: "Connecting",
  downloading: "Downloading",
  verifying: "Checking",
  storing: "Keeping",
  failed: "Failed",
};

/** One transfer the coordinator started and has not finished (or that failed). */
export interface DownloadEntry {
  key: string;
  itemId: string;
  title: string;
  phase: DownloadEntryPhase;
  bytesDone: number;
  totalBytes: number;
  error?: string;
}

export interface PresentingState {
  active: boolean;
  index: number;
  queue: string[];
  blank: boolean;
  startedAtMs: number | null;
  elapsedMs: number;
  deckPage: number;
  /** The deck link playing on the Stage in place of the page, or null. */
  link: string | null;
}

export type AppStatus = "booting" | "signed-out" | "ready";

export interface SyncStatus {
  running: boolean;
  passes: number;
}

/** Whether the library server answers, as the window's own requests found it. */
export interface ConnectionState {
  /** What the last request found; null before the first one. */
  reachable: boolean | null;
  /** When this window last had an answer from the server. */
  lastAnsweredAtMs: number | null;
}

export interface AppState {
  status: AppStatus;
  error: string | null;
  notice: string | null;
  user: SessionUser | null;
  device: SessionDevice | null;
  manifest: CatalogManifest | null;
  local: LocalLibraryState;
  blobs: Record<string, StoredBlob>;
  thumbnails: Record<string, string>;
  sync: SyncStatus;
  mirroredKey: string | null;
  downloads: Record<string, DownloadEntry>;
  selectedItemId: string | null;
  suggestion: RunOfShowSuggestion | null;
  planned: string[];
  presenting: PresentingState;
  stageUrl: string | null;
  addedFacets: AddedFacets;
  connection: ConnectionState;
  studio: StudioState;
  stageLink: StageLinkState;
  /** The offer of a newer build, kept for the life of the window rather than of its view. */
  updateNotice: NoticeSnapshot;
  /** The keys the rep changed on this laptop, over the keymap's own. */
  keyOverrides: KeyOverrides;
  /** The person's last meetings in numbers, newest first. */
  meetings: MeetingRecord[];
  /** The newest meeting's numbers are up for the rep to read, as they are after Stop. */
  meetingSummaryOpen: boolean;
}

export function initialPresenting(): PresentingState {
  return { active: false, index: 0, queue: [], blank: false, startedAtMs: null, elapsedMs: 0, deckPage: 1, link: null };
}

export function initialState(): AppState {
  return {
    status: "booting",
    error: null,
    notice: null,
    user: null,
    device: null,
    manifest: null,
    local: emptyLocalState(),
    blobs: {},
    thumbnails: {},
    sync: { running: false, passes: 0 },
    mirroredKey: null,
    downloads: {},
    selectedItemId: null,
    suggestion: null,
    planned: [],
    presenting: initialPresenting(),
    stageUrl: null,
    addedFacets: emptyAddedFacets(),
    connection: { reachable: null, lastAnsweredAtMs: null },
    studio: initialStudio(),
    stageLink: initialStageLink(),
    updateNotice: initialNotice(),
    keyOverrides: {},
    meetings: [],
    meetingSummaryOpen: false,
  };
}

/**
 * Which catalogue has had its automatic pass, for whom, on which device. The account is part
 * of the key because signing in as somebody else leaves the catalogue hash unchanged while
 * that account's download records were just reset.
 */
export function mirrorKey(userId: string | null, deviceId: string | null, contentHash: string): string {
  return `${userId ?? "nobody"}:${deviceId ?? "no-device"}:${contentHash}`;
}

/** A map entry by own key only: ids are opaque server strings and "constructor" is a valid one. */
export function ownEntry<T>(record: Readonly<Record<string, T>>, key: string): T | undefined {
  return Object.hasOwn(record, key) ? record[key] : undefined;
}
