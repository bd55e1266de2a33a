import { matchesKeyPress, parseAccelerator } from "@orvane/shared";
import { scriptSha256OfFile } from "./file-hash.ts";
import { pageIsStageWindow } from "./bridge.ts";
import { RECORD_PARTS, storedRecord } from "./record-parts.ts";
import { keyLabel } from "./labels.ts";
import { SecretBox } from "./web-secrets.ts";
import { WebStore } from "./web-store.ts";
import type {
  DownloadOutcome,
  DownloadRequest,
  LocalPurge,
  Platform,
  PlatformCapabilities,
  ProgressHandler,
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
  StoredBlob,
  StoredRecord,
  Unsubscribe,
  UpdateCheck,
  UpdateOutcome,
} from "./types.ts";

// Runs the same user interface in a plain browser tab, for development and verification: IndexedDB
// stands in for the shell's database and blob folder, a BroadcastChannel for the shell's events.

const WEB_CAPABILITIES: Readonly<PlatformCapabilities> = Object.freeze({
  multiWindow: false,
  globalShortcuts: false,
  resumableDownloads: false,
  nativeFileStorage: false,
  nativePlayback: false,
  openExternal: true,
  selfUpdate: false,
});

const CHANNEL_NAME = "orvane-presenter";
/** The single record of earlier builds; this build keeps the record in parts beside it. */
const LOCAL_STATE_RECORD = "local-state";
const partKey = (name: (typeof RECORD_PARTS)[number]): string => `${LOCAL_STATE_RECORD}.${name}`;
const DOWNLOAD_CANCELLED = "download cancelled";

type StageEvent =
  | { event: "stage-state"; payload: StageState }
  | { event: "stage-request" }
  | { event: "stage-video"; payload: StageVideoCommand }
  | { event: "stage-pointer"; payload: StagePointer }
  | { event: "stage-report"; payload: StageReport };

function reason(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function toHex(digest: ArrayBuffer): string {
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

/** Handles keep each identifier encoded, so one item's prefix can never match another item's files. */
function itemPrefix(itemId: string): string {
  return `idb:${encodeURIComponent(itemId)}/`;
}

function fileHandle(request: DownloadRequest): string {
  return `${itemPrefix(request.itemId)}${encodeURIComponent(request.versionId)}/${encodeURIComponent(request.artifactId)}`;
}

function thumbnailHandle(handle: string): string {
  return `${handle}/thumbnail`;
}

function prefixRange(prefix: string): IDBKeyRange {
  return IDBKeyRange.bound(prefix, `${prefix}\uffff`);
}

export class WebPlatform implements Platform {
  readonly kind = "web" as const;
  readonly capabilities = WEB_CAPABILITIES;

  private storePromise: Promise<WebStore> | null = null;
  private secrets: SecretBox | null = null;
  private readonly objectUrls = new Map<string, string>();
  private channel: BroadcastChannel | null = null;
  private readonly stageStateListeners = new Set<(state: StageState) => void>();
  private readonly stageRequestListeners = new Set<() => void>();
  private readonly stageVideoListeners = new Set<(command: StageVideoCommand) => void>();
  private readonly stagePointerListeners = new Set<(pointer: StagePointer) => void>();
  private readonly stageReportListeners = new Set<(report: StageReport) => void>();
  private keyListener: ((event: KeyboardEvent) => void) | null = null;
  private reach: ShortcutReach | null = null;
  private readonly reachListeners = new Set<(reach: ShortcutReach) => void>();
  private listening = false;

  private readonly onChannelMessage = (message: MessageEvent<StageEvent>) => this.deliver(message.data);

  async init(): Promise<void> {
    if (this.listening) return;
    this.listening = true;
    this.channel = new BroadcastChannel(CHANNEL_NAME);
    this.channel.addEventListener("message", this.onChannelMessage);
    if (this.isStageWindow()) await this.requestStageState();
  }

  dispose(): void {
    this.listening = false;
    this.channel?.close();
    this.channel = null;
    this.releaseKeys();
  }

  private store(): Promise<WebStore> {
    this.storePromise ??= WebStore.open().catch((error: unknown) => {
      this.storePromise = null;
      throw new Error(`could not open the browser storage: ${reason(error)}`);
    });
    return this.storePromise;
  }

  private async secretBox(): Promise<SecretBox> {
    this.secrets ??= new SecretBox(await this.store());
    return this.secrets;
  }

  async secureGet(key: string): Promise<string | null> {
    return (await this.secretBox()).get(key);
  }

  async secureSet(key: string, value: string): Promise<void> {
    await (await this.secretBox()).set(key, value);
  }

  async secureDelete(key: string): Promise<void> {
    await (await this.secretBox()).delete(key);
  }

  async readLocalState(): Promise<StoredRecord> {
    const store = await this.store();
    try {
      const [catalogue, library, accounts, record] = await Promise.all(
        [...RECORD_PARTS.map(partKey), LOCAL_STATE_RECORD].map(async (key) => (await store.get<string>("records", key)) ?? null),
      );
      return storedRecord({ catalogue: catalogue ?? null, library: library ?? null, accounts: accounts ?? null }, record ?? null);
    } catch (error) {
      throw new Error(`database error: ${reason(error)}`);
    }
  }

  async writeLocalState(parts: RecordPartTexts): Promise<void> {
    const store = await this.store();
    try {
      await store.update(["records"], (tx) => {
        const records = tx.objectStore("records");
        for (const name of RECORD_PARTS) {
          const text = parts[name];
          if (text !== null) records.put(text, partKey(name));
        }
        // The first write of this build gives every part, which then say all the single record said.
        if (RECORD_PARTS.every((name) => parts[name] !== null)) records.delete(LOCAL_STATE_RECORD);
      });
    } catch (error) {
      throw new Error(`database error: ${reason(error)}`);
    }
  }

  async sha256Hex(bytes: Uint8Array): Promise<string> {
    return toHex(await crypto.subtle.digest("SHA-256", new Uint8Array(bytes)));
  }

  sha256File(file: File, onProgress?: (hashedBytes: number) => void): Promise<string> {
    return scriptSha256OfFile(file, onProgress);
  }

  async downloadAndStore(
    request: DownloadRequest,
    onProgress: ProgressHandler,
    signal?: AbortSignal,
  ): Promise<DownloadOutcome> {
    if (signal?.aborted) throw new Error(DOWNLOAD_CANCELLED);
    const base = Math.max(0, request.totalBytes);
    onProgress({ phase: "connecting", bytesDone: 0, totalBytes: base });

    const body = await this.fetchBody(request.url, base, onProgress, signal);
    onProgress({ phase: "verifying", bytesDone: base, totalBytes: base });
    const checksum = toHex(await crypto.subtle.digest("SHA-256", await body.arrayBuffer()));
    if (checksum !== request.checksumSha256) {
      throw new Error(`checksum mismatch: expected ${request.checksumSha256}, got ${checksum}`);
    }
    if (signal?.aborted) throw new Error(DOWNLOAD_CANCELLED);
    onProgress({ phase: "storing", bytesDone: base, totalBytes: base });

    const handle = fileHandle(request);
    const thumbnail = request.thumbnailUrl ? await this.fetchThumbnail(request.thumbnailUrl, signal) : null;
    const row: StoredBlob = {
      itemId: request.itemId,
      versionId: request.versionId,
      artifactId: request.artifactId,
      handle,
      sizeBytes: body.size,
      checksumSha256: checksum,
      mime: request.mime,
      filename: request.filename,
      verifiedAt: new Date().toISOString(),
    };
    const stored = await this.record(row, body, thumbnail);
    return { blob: stored, thumbnailHandle: thumbnail ? thumbnailHandle(handle) : null };
  }

  /** The whole body as one Blob; the bytes are checked before anything is written. */
  private async fetchBody(
    url: string,
    base: number,
    onProgress: ProgressHandler,
    signal: AbortSignal | undefined,
  ): Promise<Blob> {
    const failure = (error: unknown) =>
      new Error(signal?.aborted ? DOWNLOAD_CANCELLED : `network error: ${reason(error)}`);
    let response: Response;
    try {
      response = await fetch(url, { signal, cache: "no-store" });
    } catch (error) {
      throw failure(error);
    }
    if (!response.ok) throw new Error(`server returned ${response.status}`);

    const declared = Number(response.headers.get("content-length") ?? Number.NaN);
    const expected = Number.isFinite(declared) ? declared : base;
    const chunks: Uint8Array<ArrayBuffer>[] = [];
    let bytesDone = 0;
    try {
      if (!response.body) throw new Error("the response has no body");
      const reader = response.body.getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        chunks.push(value);
        bytesDone += value.byteLength;
        onProgress({ phase: "downloading", bytesDone, totalBytes: Math.max(expected, bytesDone) });
      }
    } catch (error) {
      throw failure(error);
    }
    return new Blob(chunks);
  }

  /** A thumbnail is a nicety: any failure just means there is none. */
  private async fetchThumbnail(url: string, signal: AbortSignal | undefined): Promise<Blob | null> {
    if (signal?.aborted) return null;
    try {
      const response = await fetch(url, { signal, cache: "no-store" });
      return response.ok ? await response.blob() : null;
    } catch {
      return null;
    }
  }

  /**
   * Writes the bytes and their row in one transaction. Re-recording a handle keeps the row's
   * identity, media type and file name as first recorded, as the shell's blob store does.
   */
  private async record(row: StoredBlob, body: Blob, thumbnail: Blob | null): Promise<StoredBlob> {
    const store = await this.store();
    let stored = row;
    try {
      await store.update(["blobs", "files"], (tx) => {
        const files = tx.objectStore("files");
        files.put(new Blob([body], { type: row.mime }), row.handle);
        if (thumbnail) files.put(thumbnail, thumbnailHandle(row.handle));
        const blobs = tx.objectStore("blobs");
        const existing = blobs.get(row.handle);
        existing.onsuccess = () => {
          const previous = existing.result as StoredBlob | undefined;
          stored = previous
            ? { ...previous, sizeBytes: row.sizeBytes, checksumSha256: row.checksumSha256, verifiedAt: row.verifiedAt }
            : row;
          blobs.put(stored, row.handle);
        };
      });
    } catch (error) {
      throw new Error(`could not store the file in the browser: ${reason(error)}`);
    }
    this.forgetUrls([row.handle, thumbnailHandle(row.handle)]);
    return stored;
  }

  private forgetUrls(handles: readonly string[]): void {
    for (const handle of handles) {
      const url = this.objectUrls.get(handle);
      if (url) URL.revokeObjectURL(url);
      this.objectUrls.delete(handle);
    }
  }

  async resolveUrl(blob: StoredBlob): Promise<string> {
    const cached = this.objectUrls.get(blob.handle);
    if (cached) return cached;
    const file = await (await this.store()).get<Blob>("files", blob.handle);
    if (!file) throw new Error(`the file is not stored in this browser: ${blob.filename}`);
    // Another call may have resolved the same handle while this one read the store.
    const raced = this.objectUrls.get(blob.handle);
    if (raced) return raced;
    const url = URL.createObjectURL(file);
    this.objectUrls.set(blob.handle, url);
    return url;
  }

  async deleteBlob(blob: StoredBlob): Promise<void> {
    const store = await this.store();
    const handles = [blob.handle, thumbnailHandle(blob.handle)];
    try {
      await store.update(["blobs", "files"], (tx) => {
        tx.objectStore("blobs").delete(blob.handle);
        for (const handle of handles) tx.objectStore("files").delete(handle);
      });
    } catch (error) {
      throw new Error(`database error: ${reason(error)}`);
    }
    this.forgetUrls(handles);
  }

  async purgeItemFiles(itemId: string): Promise<LocalPurge> {
    const store = await this.store();
    const range = prefixRange(itemPrefix(itemId));
    const removed: string[] = [];
    let bytes = 0;
    try {
      await store.update(["blobs", "files"], (tx) => {
        tx.objectStore("blobs").delete(range);
        const cursor = tx.objectStore("files").openCursor(range);
        cursor.onsuccess = () => {
          const entry = cursor.result;
          if (!entry) return;
          removed.push(String(entry.primaryKey));
          bytes += (entry.value as Blob).size;
          entry.delete();
          entry.continue();
        };
      });
    } catch (error) {
      throw new Error(`database error: ${reason(error)}`);
    }
    this.forgetUrls(removed);
    return { files: removed.length, bytes, filesLeft: 0 };
  }

  async listBlobs(): Promise<StoredBlob[]> {
    const rows = await (await this.store()).getAll<StoredBlob>("blobs");
    return rows.sort((a, b) => (a.verifiedAt < b.verifiedAt ? 1 : a.verifiedAt > b.verifiedAt ? -1 : 0));
  }

  async checkForUpdate(_baseUrl: string): Promise<UpdateCheck> {
    throw new Error("Checking for updates is not available in a browser tab.");
  }

  async installUpdate(): Promise<UpdateOutcome> {
    throw new Error("Installing updates is not available in a browser tab.");
  }

  async restart(): Promise<void> {
    throw new Error("Restarting is not available in a browser tab; reload the page instead.");
  }

  async registerShortcuts(
    bindings: readonly ShortcutBinding[],
    handler: (action: ShortcutAction) => void,
  ): Promise<void> {
    // Synchronous throughout, so an unregister called right after cannot slip in between.
    this.releaseKeys();
    const combos = bindings.flatMap((binding) => {
      const combo = parseAccelerator(binding.accelerator);
      return combo ? [{ combo, action: binding.action }] : [];
    });
    this.keyListener = (event) => {
      // A held key repeats; acting on each repeat would toggle the blank flag back and forth.
      if (event.repeat) return;
      const hit = combos.find(({ combo }) => matchesKeyPress(combo, event));
      if (!hit) return;
      event.preventDefault();
      handler(hit.action);
    };
    window.addEventListener("keydown", this.keyListener);
    this.reach = {
      backend: null,
      keys: bindings.map(({ action, accelerator }) => ({ action, accelerator, systemWide: false, trigger: null })),
      error: null,
      triggerSettings: null,
    };
    for (const listener of [...this.reachListeners]) listener(this.reach);
  }

  /** A tab hears keys only while it has the focus. */
  onShortcutReach(handler: (reach: ShortcutReach) => void): Unsubscribe {
    this.reachListeners.add(handler);
    if (this.reach) handler(this.reach);
    return () => this.reachListeners.delete(handler);
  }

  async unregisterShortcuts(): Promise<void> {
    this.releaseKeys();
  }

  /** A tab's keys are its own: no desktop gives them triggers. */
  async refreshShortcutReach(): Promise<void> {}

  async configureShortcutTriggers(): Promise<void> {
    throw new Error("could not open the desktop's key settings: a browser tab has none");
  }

  private releaseKeys(): void {
    if (this.keyListener) window.removeEventListener("keydown", this.keyListener);
    this.keyListener = null;
  }

  keyLabel(accelerator: string): string {
    return keyLabel(accelerator);
  }

  isStageWindow(): boolean {
    return pageIsStageWindow(window);
  }

  async openStageWindow(): Promise<void> {
    throw new Error("A separate Stage window is not available in a browser tab.");
  }

  async closeStageWindow(): Promise<StageCloseOutcome> {
    return { existed: false, labels: [this.label()] };
  }

  async setStageFullscreen(fullscreen: boolean): Promise<void> {
    if (!this.isStageWindow()) throw new Error("The Stage can only be made fullscreen from its own tab.");
    await this.setFullscreen(fullscreen);
  }

  async setMainFullscreen(fullscreen: boolean): Promise<void> {
    await this.setFullscreen(fullscreen);
  }

  private async setFullscreen(fullscreen: boolean): Promise<void> {
    try {
      if (fullscreen && !document.fullscreenElement) await document.documentElement.requestFullscreen();
      if (!fullscreen && document.fullscreenElement) await document.exitFullscreen();
    } catch (error) {
      throw new Error(`could not change fullscreen: ${reason(error)}`);
    }
  }

  async windowReport(): Promise<StageWindowInfo[]> {
    return [
      {
        label: this.label(),
        url: window.location.href,
        visible: document.visibilityState === "visible",
        title: document.title,
        mounted: null,
        minimised: false,
        monitor: null,
        // A tab shared from a browser is drawn by the browser whether or not it is covered.
        composited: true,
        backend: null,
      },
    ];
  }

  /** A tab has no Stage window of its own to lose. */
  onStageWindow(): Unsubscribe {
    return () => undefined;
  }

  /** A tab is moved between monitors by hand. */
  onStageMonitorOffer(): Unsubscribe {
    return () => undefined;
  }

  async moveStageToMonitor(): Promise<void> {
    throw new Error("A browser tab cannot be moved to another monitor from here; drag it there.");
  }

  private label(): string {
    return this.isStageWindow() ? "stage" : "main";
  }

  /** Nothing in a browser keeps track of it, so there is nobody to tell. */
  async stageMounted(): Promise<void> {}

  async broadcastStage(state: StageState): Promise<void> {
    this.emit({ event: "stage-state", payload: state });
  }

  onStageState(handler: (state: StageState) => void): Unsubscribe {
    this.stageStateListeners.add(handler);
    return () => this.stageStateListeners.delete(handler);
  }

  async requestStageState(): Promise<void> {
    this.emit({ event: "stage-request" });
  }

  onStageRequest(handler: () => void): Unsubscribe {
    this.stageRequestListeners.add(handler);
    return () => this.stageRequestListeners.delete(handler);
  }

  async sendStageVideo(command: StageVideoCommand): Promise<void> {
    this.emit({ event: "stage-video", payload: command });
  }

  onStageVideo(handler: (command: StageVideoCommand) => void): Unsubscribe {
    this.stageVideoListeners.add(handler);
    return () => this.stageVideoListeners.delete(handler);
  }

  async sendStagePointer(pointer: StagePointer): Promise<void> {
    this.emit({ event: "stage-pointer", payload: pointer });
  }

  onStagePointer(handler: (pointer: StagePointer) => void): Unsubscribe {
    this.stagePointerListeners.add(handler);
    return () => this.stagePointerListeners.delete(handler);
  }

  async reportStage(report: StageReport): Promise<void> {
    this.emit({ event: "stage-report", payload: report });
  }

  onStageReport(handler: (report: StageReport) => void): Unsubscribe {
    this.stageReportListeners.add(handler);
    return () => this.stageReportListeners.delete(handler);
  }

  /** The shell's events reach the sending window too; a BroadcastChannel skips the sender, so deliver here as well. */
  private emit(message: StageEvent): void {
    this.channel?.postMessage(message);
    queueMicrotask(() => this.deliver(message));
  }

  private deliver(message: StageEvent): void {
    if (!this.listening) return;
    if (message.event === "stage-state") {
      for (const listener of [...this.stageStateListeners]) listener(message.payload);
    } else if (message.event === "stage-request") {
      for (const listener of [...this.stageRequestListeners]) listener();
    } else if (message.event === "stage-video") {
      for (const listener of [...this.stageVideoListeners]) listener(message.payload);
    } else if (message.event === "stage-pointer") {
      for (const listener of [...this.stagePointerListeners]) listener(message.payload);
    } else {
      for (const listener of [...this.stageReportListeners]) listener(message.payload);
    }
  }

  async openExternal(url: string): Promise<void> {
    let address: URL;
    try {
      address = new URL(url);
    } catch {
      throw new Error(`That is not a web address: ${url}`);
    }
    if (address.protocol !== "https:" && address.protocol !== "http:") {
      throw new Error("Only web addresses starting with http or https can be opened.");
    }
    window.open(address.href, "_blank", "noopener,noreferrer");
  }
}
