// Records exchanged between the user interface and whatever hosts it, and the one interface
// through which the user interface reaches everything native. Every record travels as JSON with
// exactly these keys; fields typed `string | null` are always present.

/** One file this machine holds. */
export interface StoredBlob {
  itemId: string;
  versionId: string;
  artifactId: string;
  /** Opaque handle to the bytes: an absolute file path on the desktop. */
  handle: string;
  sizeBytes: number;
  /** SHA-256 of the file, 64 lowercase hexadecimal digits. */
  checksumSha256: string;
  mime: string;
  filename: string;
  /** Opaque: whole seconds since the epoch on the desktop, ISO 8601 in a browser. */
  verifiedAt: string;
}

/** What to fetch and how to check it before anything is stored. */
export interface DownloadRequest {
  itemId: string;
  versionId: string;
  artifactId: string;
  url: string;
  /** Expected size, for progress figures only; a negative value counts as 0. */
  totalBytes: number;
  /** Compared as exact text with the computed lowercase hex. */
  checksumSha256: string;
  mime: string;
  filename: string;
  /** A thumbnail fetched after the main payload; its failure never fails the download. */
  thumbnailUrl?: string | null;
}

export interface DownloadOutcome {
  blob: StoredBlob;
  /** Handle of the stored thumbnail, or null when there is none. */
  thumbnailHandle: string | null;
}

/** What deleting everything for one item removed. */
export interface LocalPurge {
  files: number;
  bytes: number;
  /**
   * Files whose deletion failed (most likely held open by a player). While this is not zero the
   * caller keeps the item's records, because they are the only thing still naming the file.
   */
  filesLeft: number;
}

/** The phases of one transfer, in the order they happen. */
export type DownloadPhase = "connecting" | "downloading" | "verifying" | "storing";

export interface DownloadProgress {
  phase: DownloadPhase;
  bytesDone: number;
  totalBytes: number;
}

/** Payload of the "download-progress" event: the progress of the transfer named by `key`. */
export interface DownloadProgressEvent extends DownloadProgress {
  key: string;
}

/** A build the update site offers. */
export interface PublishedBuild {
  version: string;
  notes: string | null;
  /** Absolute address of the installer. */
  url: string;
  /** Expected SHA-256 of the installer, lowercase hex. */
  sha256: string;
  bytes: number;
}

export interface UpdateCheck {
  /** Version of the running build. */
  running: string;
  build: PublishedBuild | null;
  /** Why there is nothing to compare, for diagnosis only; null when `build` is present. */
  unavailable: string | null;
}

export interface UpdateOutcome {
  /** "installer": started over the running installation; "disk-image": opened for a manual install. */
  kind: "installer" | "disk-image";
  filename: string;
  /** Where the verified file was put. */
  path: string;
}

/** Declared per implementation, so views hide what a platform cannot do instead of failing mid-call. */
export interface PlatformCapabilities {
  /** A genuinely separate Stage window the rep can share. */
  multiWindow: boolean;
  /** System-wide hotkeys that work while another application has focus. */
  globalShortcuts: boolean;
  /** Byte-range resume across a dropped connection or a restarted application. */
  resumableDownloads: boolean;
  /** Bytes live on disk rather than in a browser quota. */
  nativeFileStorage: boolean;
  /** Hardware-accelerated video playback. */
  nativePlayback: boolean;
  /** Handing an address to the machine's own browser. */
  openExternal: boolean;
  /** Deciding there is a newer build and putting it on this machine. */
  selfUpdate: boolean;
}

export type StageKind = "video" | "image" | "deck";

/** Everything the Stage window shows; its only input. */
export interface StageState {
  blank: boolean;
  kind: StageKind | null;
  itemId: string | null;
  title: string | null;
  /** Resolved address of the media. */
  url: string | null;
  mime: string | null;
  pageCount: number | null;
  /** Current deck page, from 1; shared because the cockpit in another window turns the pages. */
  deckPage: number;
  cueInMs: number | null;
  cueOutMs: number | null;
  /** The bytes on disk are superseded; the Stage shows a warning chip. */
  stale: boolean;
}

export const emptyStageState: Readonly<StageState> = Object.freeze({
  blank: true,
  kind: null,
  itemId: null,
  title: null,
  url: null,
  mime: null,
  pageCount: null,
  deckPage: 1,
  cueInMs: null,
  cueOutMs: null,
  stale: false,
});

/** What the cockpit asks of the video on the Stage; the "stage-video" event, main window to Stage. */
export type StageVideoCommand =
  | { action: "play" | "pause" | "mute" | "unmute"; url: string }
  | { action: "seek"; url: string; seconds: number };

/** The Stage's own video as its element reports it. */
export interface StageVideoReport {
  playing: boolean;
  silent: boolean;
  positionSeconds: number;
  /** 0 until the metadata is read. */
  lengthSeconds: number;
  /** Error name of a refused start ("NotAllowedError"), or null. */
  refusal: string | null;
}

/**
 * What the Stage window saw when it drew its state; the "stage-report" event, Stage to main window.
 * The Stage itself draws no words for the rep, so this is how they reach the cockpit.
 */
export interface StageReport {
  /** The address the report is about; a report about another address is out of date. */
  url: string | null;
  /** Why the asset could not be drawn, as a sentence; null while it draws. */
  assetError: string | null;
  video: StageVideoReport | null;
}

/** One window as the host sees it. */
export interface StageWindowInfo {
  label: string;
  /** The address the window is actually showing. */
  url: string;
  visible: boolean;
  title: string;
  /** Whether the page inside said it is running; null where nothing can answer. */
  mounted: boolean | null;
}

export interface StageCloseOutcome {
  /** There was a Stage window to close. */
  existed: boolean;
  /** Every window still open afterwards, by label. */
  labels: string[];
}

export type ShortcutAction = "nextItem" | "previousItem" | "blankScreen";

export interface ShortcutBinding {
  action: ShortcutAction;
  /** For example "CommandOrControl+Right". */
  accelerator: string;
}

export type PlatformKind = "desktop" | "web";

export type Unsubscribe = () => void;

export type ProgressHandler = (progress: DownloadProgress) => void;

/**
 * Everything native, behind one interface. One object per window, created at start-up; operations
 * fail with an `Error` whose message is the host's own sentence.
 */
export interface Platform {
  readonly kind: PlatformKind;
  readonly capabilities: PlatformCapabilities;

  /** Subscribes to the host's events; call once before anything else. */
  init(): Promise<void>;
  /** Removes the subscriptions `init` made. */
  dispose(): void;

  secureGet(key: string): Promise<string | null>;
  secureSet(key: string, value: string): Promise<void>;
  secureDelete(key: string): Promise<void>;

  readLocalState(): Promise<string | null>;
  writeLocalState(json: string): Promise<void>;

  /** SHA-256 as 64 lowercase hexadecimal digits. */
  sha256Hex(bytes: Uint8Array): Promise<string>;

  /** Fails rather than stores when the bytes do not match the checksum; "download cancelled" on abort. */
  downloadAndStore(
    request: DownloadRequest,
    onProgress: ProgressHandler,
    signal?: AbortSignal,
  ): Promise<DownloadOutcome>;
  /** An address the page can load (an image source, a media source, a document to render). */
  resolveUrl(blob: StoredBlob): Promise<string>;
  deleteBlob(blob: StoredBlob): Promise<void>;
  purgeItemFiles(itemId: string): Promise<LocalPurge>;
  listBlobs(): Promise<StoredBlob[]>;

  /** `baseUrl` is the address the API client talks to. */
  checkForUpdate(baseUrl: string): Promise<UpdateCheck>;
  /** Fetches, verifies and hands over in one step. */
  installUpdate(build: PublishedBuild): Promise<UpdateOutcome>;

  /** Replaces every binding this object registered with `bindings`. */
  registerShortcuts(
    bindings: readonly ShortcutBinding[],
    handler: (action: ShortcutAction) => void,
  ): Promise<void>;
  unregisterShortcuts(): Promise<void>;
  /** Label for help text. */
  shortcutLabel(action: ShortcutAction): string;

  isStageWindow(): boolean;
  openStageWindow(): Promise<void>;
  closeStageWindow(): Promise<StageCloseOutcome>;
  /** Acts on the Stage window wherever it is called from. */
  setStageFullscreen(fullscreen: boolean): Promise<void>;
  /** Acts on the calling window. */
  setMainFullscreen(fullscreen: boolean): Promise<void>;
  windowReport(): Promise<StageWindowInfo[]>;
  /** The Stage page reports that it is running. */
  stageMounted(): Promise<void>;

  broadcastStage(state: StageState): Promise<void>;
  onStageState(handler: (state: StageState) => void): Unsubscribe;
  /** Asks the main window for a fresh Stage state. */
  requestStageState(): Promise<void>;
  onStageRequest(handler: () => void): Unsubscribe;
  /** Relays a playback command to the Stage window. */
  sendStageVideo(command: StageVideoCommand): Promise<void>;
  onStageVideo(handler: (command: StageVideoCommand) => void): Unsubscribe;
  /** The Stage window tells the cockpit what it drew. */
  reportStage(report: StageReport): Promise<void>;
  onStageReport(handler: (report: StageReport) => void): Unsubscribe;

  openExternal(url: string): Promise<void>;
}
