import { scriptSha256OfFile } from "../../platform/file-hash.ts";
import { keyLabel } from "../../platform/labels.ts";
import { RECORD_PARTS, storedRecord } from "../../platform/record-parts.ts";
import type {
  DownloadOutcome,
  DownloadRequest,
  LocalPurge,
  Platform,
  PlatformCapabilities,
  ProgressHandler,
  PublishedBuild,
  RecordPartTexts,
  ShortcutAction,
  ShortcutBinding,
  ShortcutReach,
  StageCloseOutcome,
  StageReport,
  StageState,
  StageVideoCommand,
  StagePointer,
  StageWindowInfo,
  StageWindowState,
  StoredBlob,
  StoredRecord,
  Unsubscribe,
  UpdateCheck,
  UpdateOutcome,
} from "../../platform/types.ts";

export interface MemoryPlatformOptions {
  capabilities?: Partial<PlatformCapabilities>;
  stageWindow?: boolean;
  /** What the shared parts of a machine hold, so a second platform object can play a restarted app. */
  disk?: MemoryDisk;
}

/** What outlives one window: the record, the secrets and the stored files. */
export class MemoryDisk {
  readonly secrets = new Map<string, string>();
  /** The record's parts as the store wrote them. */
  parts: RecordPartTexts = { catalogue: null, library: null, accounts: null };
  /** The single record of earlier builds. */
  record: string | null = null;
  readonly files = new Map<string, { blob: StoredBlob; bytes: Uint8Array }>();
  /** Item ids whose files a player holds open, so a purge cannot delete them. */
  readonly heldOpen = new Set<string>();
}

const toHex = (digest: ArrayBuffer): string =>
  [...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, "0")).join("");

async function sha256(bytes: Uint8Array): Promise<string> {
  return toHex(await crypto.subtle.digest("SHA-256", bytes as Uint8Array<ArrayBuffer>));
}

async function fetchBytes(url: string, signal?: AbortSignal): Promise<Uint8Array> {
  const response = await fetch(url, { signal });
  if (!response.ok) throw new Error(`download failed: the server answered ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

/**
 * The platform interface held in memory, for running the store headless. Downloads really fetch
 * the address and verify the checksum; what would be files on disk are entries of `disk.files`.
 * Tests replace single operations (with `vi.spyOn`) for faults a real shell cannot produce on cue.
 */
export class MemoryPlatform implements Platform {
  readonly kind = "desktop" as const;
  readonly capabilities: PlatformCapabilities;
  readonly disk: MemoryDisk;
  readonly broadcasts: StageState[] = [];
  readonly shortcuts: ShortcutBinding[] = [];
  stageOpen = false;
  stageMinimised = false;
  /** What the Stage page reports in the window report. */
  stageMountReport: boolean | null = true;
  /** Whether the desktop keeps a covered window's picture, and the monitor the Stage opens on. */
  composited = true;
  stageMonitor = 0;
  private readonly stageWindowListeners = new Set<(state: StageWindowState) => void>();
  private shortcutHandler: ((action: ShortcutAction) => void) | null = null;
  private readonly reachListeners = new Set<(reach: ShortcutReach) => void>();
  private readonly stageStateListeners = new Set<(state: StageState) => void>();
  private readonly stageRequestListeners = new Set<() => void>();
  readonly videoCommands: StageVideoCommand[] = [];
  readonly pointers: StagePointer[] = [];
  private readonly stageMonitorListeners = new Set<(monitor: number) => void>();
  /** What each restart asked the new window to resume, in order. */
  readonly restarts: string[] = [];
  private readonly stageReportListeners = new Set<(report: StageReport) => void>();
  private readonly stageWindow: boolean;

  constructor(options: MemoryPlatformOptions = {}) {
    this.disk = options.disk ?? new MemoryDisk();
    this.stageWindow = options.stageWindow ?? false;
    this.capabilities = {
      multiWindow: true,
      globalShortcuts: true,
      resumableDownloads: false,
      nativeFileStorage: false,
      nativePlayback: true,
      openExternal: false,
      selfUpdate: false,
      ...options.capabilities,
    };
  }

  async init(): Promise<void> {
    if (this.stageWindow) await this.requestStageState();
  }

  dispose(): void {
    this.stageStateListeners.clear();
    this.stageRequestListeners.clear();
  }

  async secureGet(key: string): Promise<string | null> {
    return this.disk.secrets.get(key) ?? null;
  }

  async secureSet(key: string, value: string): Promise<void> {
    this.disk.secrets.set(key, value);
  }

  async secureDelete(key: string): Promise<void> {
    this.disk.secrets.delete(key);
  }

  async readLocalState(): Promise<StoredRecord> {
    return storedRecord(this.disk.parts, this.disk.record);
  }

  async writeLocalState(parts: RecordPartTexts): Promise<void> {
    const { disk } = this;
    disk.parts = {
      catalogue: parts.catalogue ?? disk.parts.catalogue,
      library: parts.library ?? disk.parts.library,
      accounts: parts.accounts ?? disk.parts.accounts,
    };
    if (RECORD_PARTS.every((name) => disk.parts[name] !== null)) disk.record = null;
  }

  async sha256Hex(bytes: Uint8Array): Promise<string> {
    return sha256(bytes);
  }

  sha256File(file: File, onProgress?: (hashedBytes: number) => void): Promise<string> {
    return scriptSha256OfFile(file, onProgress);
  }

  async downloadAndStore(request: DownloadRequest, onProgress: ProgressHandler, signal?: AbortSignal): Promise<DownloadOutcome> {
    const totalBytes = Math.max(request.totalBytes, 0);
    onProgress({ phase: "connecting", bytesDone: 0, totalBytes });
    let bytes: Uint8Array;
    try {
      bytes = await fetchBytes(request.url, signal);
    } catch (error) {
      if (signal?.aborted) throw new Error("download cancelled");
      throw error;
    }
    onProgress({ phase: "downloading", bytesDone: bytes.length, totalBytes });
    onProgress({ phase: "verifying", bytesDone: bytes.length, totalBytes });
    const actual = await sha256(bytes);
    if (actual !== request.checksumSha256) {
      throw new Error(`checksum mismatch: expected ${request.checksumSha256}, got ${actual}`);
    }
    if (signal?.aborted) throw new Error("download cancelled");
    onProgress({ phase: "storing", bytesDone: bytes.length, totalBytes });
    const name = `${request.itemId}-${request.versionId}-${request.artifactId}`;
    const blob: StoredBlob = {
      itemId: request.itemId,
      versionId: request.versionId,
      artifactId: request.artifactId,
      handle: `/memory/blobs/${name}.bin`,
      sizeBytes: bytes.length,
      checksumSha256: actual,
      mime: request.mime,
      filename: request.filename,
      verifiedAt: new Date().toISOString(),
    };
    this.disk.files.set(blob.handle, { blob, bytes });
    let thumbnailHandle: string | null = null;
    if (request.thumbnailUrl) {
      try {
        const thumb = await fetchBytes(request.thumbnailUrl, signal);
        thumbnailHandle = `/memory/blobs/${name}.thumb.jpg`;
        this.disk.files.set(thumbnailHandle, { blob: { ...blob, handle: thumbnailHandle, sizeBytes: thumb.length }, bytes: thumb });
      } catch {
        // A thumbnail never fails the download.
      }
    }
    return { blob, thumbnailHandle };
  }

  async resolveUrl(blob: StoredBlob): Promise<string> {
    return `memory://${blob.handle}`;
  }

  async deleteBlob(blob: StoredBlob): Promise<void> {
    this.disk.files.delete(blob.handle);
  }

  async purgeItemFiles(itemId: string): Promise<LocalPurge> {
    const purge: LocalPurge = { files: 0, bytes: 0, filesLeft: 0 };
    for (const [handle, file] of this.disk.files) {
      if (file.blob.itemId !== itemId) continue;
      if (this.disk.heldOpen.has(itemId)) {
        purge.filesLeft += 1;
        continue;
      }
      this.disk.files.delete(handle);
      purge.files += 1;
      purge.bytes += file.bytes.length;
    }
    return purge;
  }

  async listBlobs(): Promise<StoredBlob[]> {
    return [...this.disk.files.values()].map((file) => file.blob).filter((blob) => !blob.handle.endsWith(".thumb.jpg"));
  }

  async checkForUpdate(): Promise<UpdateCheck> {
    return { running: "0.1.28", build: null, unavailable: "updates are not offered here", channel: "self" };
  }

  async installUpdate(_build: PublishedBuild): Promise<UpdateOutcome> {
    throw new Error("updates are not offered here");
  }

  async restart(resume: string): Promise<void> {
    this.restarts.push(resume);
  }

  async registerShortcuts(bindings: readonly ShortcutBinding[], handler: (action: ShortcutAction) => void): Promise<void> {
    this.shortcuts.splice(0, this.shortcuts.length, ...bindings);
    this.shortcutHandler = handler;
  }

  async unregisterShortcuts(): Promise<void> {
    this.shortcuts.splice(0);
    this.shortcutHandler = null;
  }

  /** Tells the page what the desktop allows the keys, as a host does when it answers. */
  setShortcutReach(reach: ShortcutReach): void {
    for (const listener of [...this.reachListeners]) listener(reach);
  }

  onShortcutReach(handler: (reach: ShortcutReach) => void): Unsubscribe {
    this.reachListeners.add(handler);
    return () => this.reachListeners.delete(handler);
  }

  /** How often the page asked the desktop again, and to open its dialog. */
  reachRefreshes = 0;
  triggerDialogs = 0;

  async refreshShortcutReach(): Promise<void> {
    this.reachRefreshes += 1;
  }

  async configureShortcutTriggers(): Promise<void> {
    this.triggerDialogs += 1;
  }

  /** Plays a system-wide key press. */
  press(action: ShortcutAction): void {
    if (this.shortcuts.some((binding) => binding.action === action)) this.shortcutHandler?.(action);
  }

  keyLabel(accelerator: string): string {
    return keyLabel(accelerator);
  }

  isStageWindow(): boolean {
    return this.stageWindow;
  }

  async openStageWindow(): Promise<void> {
    this.stageOpen = true;
    if (this.stageMinimised) this.stageWindowChanged("open");
  }

  async closeStageWindow(): Promise<StageCloseOutcome> {
    const existed = this.stageOpen;
    if (existed) this.stageWindowChanged("closed");
    return { existed, labels: ["main"] };
  }

  /** What the rep or the window manager does to the Stage window, told as the host tells it. */
  stageWindowChanged(state: StageWindowState): void {
    this.stageOpen = state !== "closed";
    this.stageMinimised = state === "minimised";
    for (const listener of [...this.stageWindowListeners]) listener(state);
  }

  onStageWindow(handler: (state: StageWindowState) => void): Unsubscribe {
    this.stageWindowListeners.add(handler);
    return () => this.stageWindowListeners.delete(handler);
  }

  /** Plays the shell offering the Stage a monitor plugged in beside it. */
  offerStageMonitor(monitor: number): void {
    for (const listener of [...this.stageMonitorListeners]) listener(monitor);
  }

  onStageMonitorOffer(handler: (monitor: number) => void): Unsubscribe {
    this.stageMonitorListeners.add(handler);
    return () => this.stageMonitorListeners.delete(handler);
  }

  async moveStageToMonitor(monitor: number): Promise<void> {
    this.stageMonitor = monitor;
  }

  async setStageFullscreen(_fullscreen: boolean): Promise<void> {}

  async setMainFullscreen(_fullscreen: boolean): Promise<void> {}

  async windowReport(): Promise<StageWindowInfo[]> {
    const shared = { minimised: false, monitor: 0, composited: this.composited, backend: "x11" as const };
    const main: StageWindowInfo = { label: "main", url: "app://ui/index.html", visible: true, title: "Orvane Presenter", mounted: true, ...shared };
    if (!this.stageOpen) return [main];
    const stage: StageWindowInfo = {
      label: "stage",
      url: "app://ui/index.html?stage=1",
      visible: !this.stageMinimised,
      // Another build's version than the page's: the shell titles its own windows.
      title: "Orvane Presenter 0.0.9 — Stage",
      mounted: this.stageMountReport,
      ...shared,
      minimised: this.stageMinimised,
      monitor: this.stageMonitor,
    };
    return [main, stage];
  }

  async stageMounted(): Promise<void> {}

  async broadcastStage(state: StageState): Promise<void> {
    this.broadcasts.push(state);
    for (const listener of [...this.stageStateListeners]) listener(state);
  }

  onStageState(handler: (state: StageState) => void): Unsubscribe {
    this.stageStateListeners.add(handler);
    return () => this.stageStateListeners.delete(handler);
  }

  async requestStageState(): Promise<void> {
    for (const listener of [...this.stageRequestListeners]) listener();
  }

  onStageRequest(handler: () => void): Unsubscribe {
    this.stageRequestListeners.add(handler);
    return () => this.stageRequestListeners.delete(handler);
  }

  async sendStageVideo(command: StageVideoCommand): Promise<void> {
    this.videoCommands.push(command);
  }

  onStageVideo(_handler: (command: StageVideoCommand) => void): Unsubscribe {
    return () => undefined;
  }

  async sendStagePointer(pointer: StagePointer): Promise<void> {
    this.pointers.push(pointer);
  }

  onStagePointer(_handler: (pointer: StagePointer) => void): Unsubscribe {
    return () => undefined;
  }

  async reportStage(report: StageReport): Promise<void> {
    for (const listener of [...this.stageReportListeners]) listener(report);
  }

  onStageReport(handler: (report: StageReport) => void): Unsubscribe {
    this.stageReportListeners.add(handler);
    return () => this.stageReportListeners.delete(handler);
  }

  async openExternal(_url: string): Promise<void> {
    throw new Error("opening a browser is not available here");
  }
}
