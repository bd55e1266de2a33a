// The one interface through which the user interface reaches everything native. The records it
// exchanges with the host travel as JSON; they and the rules that check them live in the shared
// package, beside each other.
import type {
  DownloadOutcome,
  DownloadProgressEvent,
  DownloadRequest,
  LocalPurge,
  PublishedBuild,
  ShortcutAction,
  ShortcutReach,
  StageCloseOutcome,
  StagePointer,
  StageReport,
  StageState,
  StageVideoCommand,
  StageWindowInfo,
  StageWindowState,
  StoredBlob,
  StoredRecord,
  RecordPartTexts,
  UpdateCheck,
  UpdateOutcome,
} from "@orvane/shared";

export type {
  DisplayBackend,
  KeyReach,
  ShortcutReach,
  TriggerSettings,
  DownloadOutcome,
  DownloadPhase,
  DownloadProgressEvent,
  DownloadRequest,
  LocalPurge,
  PublishedBuild,
  ShortcutAction,
  StageCloseOutcome,
  StageKind,
  StagePointer,
  StageRegion,
  StageReport,
  StageState,
  StageVideoCommand,
  StageVideoReport,
  StageWindowInfo,
  StageWindowState,
  StoredBlob,
  StoredRecord,
  RecordPartTexts,
  UpdateCheck,
  UpdateOutcome,
} from "@orvane/shared";
export { emptyStageState } from "@orvane/shared";

/**
 * How far one transfer is. The shared package's progress arithmetic has a record of the same
 * name; this one is the platform's.
 */
export type DownloadProgress = Omit<DownloadProgressEvent, "key">;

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

export interface ShortcutBinding {
  action: ShortcutAction;
  /** For example "CommandOrControl+Right". */
  accelerator: string;
  /** What the key does, as the desktop shows it when it asks the rep to allow the key. */
  description: string;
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

  /** The laptop's record, in the parts the store keeps it in. */
  readLocalState(): Promise<StoredRecord>;
  /** Replaces the parts given, all of them or none. */
  writeLocalState(parts: RecordPartTexts): Promise<void>;

  /** SHA-256 as 64 lowercase hexadecimal digits. */
  sha256Hex(bytes: Uint8Array): Promise<string>;
  /**
   * SHA-256 of a file the person picked, without holding it in memory where it is large;
   * `onProgress` hears the bytes hashed so far, 0 first.
   */
  sha256File(file: File, onProgress?: (hashedBytes: number) => void): Promise<string>;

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
  /**
   * Starts the build now installed and ends this process once it is starting; `resume` is handed
   * to the new window's page, which opens where the rep was.
   */
  restart(resume: string): Promise<void>;

  /** Replaces every binding this object registered with `bindings`. */
  registerShortcuts(
    bindings: readonly ShortcutBinding[],
    handler: (action: ShortcutAction) => void,
  ): Promise<void>;
  unregisterShortcuts(): Promise<void>;
  /** What a key cap in help text says for an accelerator, in this machine's words for its keys. */
  keyLabel(accelerator: string): string;
  /**
   * Hears which registered keys work from other programs: at once, and again whenever that
   * changes (a desktop's portal grants keys for a presentation and takes them back at its end).
   */
  onShortcutReach(handler: (reach: ShortcutReach) => void): Unsubscribe;
  /**
   * Asks the desktop again which triggers it gives the registered keys: the rep may have changed
   * them in its settings. The answer arrives through `onShortcutReach`; nothing happens where the
   * keys are ours alone.
   */
  refreshShortcutReach(): Promise<void>;
  /** Opens the desktop's own dialog for the triggers, where the reach's `triggerSettings` is "dialog". */
  configureShortcutTriggers(): Promise<void>;

  isStageWindow(): boolean;
  openStageWindow(): Promise<void>;
  closeStageWindow(): Promise<StageCloseOutcome>;
  /** Acts on the Stage window wherever it is called from. */
  setStageFullscreen(fullscreen: boolean): Promise<void>;
  /** Acts on the calling window. */
  setMainFullscreen(fullscreen: boolean): Promise<void>;
  windowReport(): Promise<StageWindowInfo[]>;
  /** Hears the moment the Stage window is minimised, brought back or closed, by anyone. */
  onStageWindow(handler: (state: StageWindowState) => void): Unsubscribe;
  /** Hears a monitor the Stage could fill plugged in beside a windowed Stage, by its index. */
  onStageMonitorOffer(handler: (monitor: number) => void): Unsubscribe;
  /** Fills that monitor with the Stage. */
  moveStageToMonitor(monitor: number): Promise<void>;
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
  /** Relays where the rep points to the Stage window, which draws it. */
  sendStagePointer(pointer: StagePointer): Promise<void>;
  onStagePointer(handler: (pointer: StagePointer) => void): Unsubscribe;
  /** The Stage window tells the cockpit what it drew. */
  reportStage(report: StageReport): Promise<void>;
  onStageReport(handler: (report: StageReport) => void): Unsubscribe;

  openExternal(url: string): Promise<void>;
}
