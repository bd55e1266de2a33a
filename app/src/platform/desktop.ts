import {
  BRIDGE_COMMANDS,
  keepsRule,
  readBridgeRecord,
  SHELL_EVENTS,
  zStageReport,
  zStageState,
  zStageVideoCommand,
  zStagePointer,
  type BridgeAnswer,
  type BridgeArgs,
  type BridgeCommandName,
  type BridgeRule,
  type GlobalShortcutEvent,
  type PortalShortcutsEvent,
  type ShortcutSupport,
} from "@orvane/shared";
import { scriptSha256OfFile } from "./file-hash.ts";
import { asError, pageIsStageWindow, type OrvaneBridge, type PageContext } from "./bridge.ts";
import { keyLabel } from "./labels.ts";
import type {
  DownloadOutcome,
  DownloadProgress,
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
} from "./types.ts";

// The shell reports each key grabbed for this window as {accelerator, state}, state being
// "Pressed" or "Released". Grabs exist only on X11; a Wayland desktop lends keys through its
// portal instead, and its presses arrive as the same event.
const SHORTCUT_EVENT = "global-shortcut";
const PORTAL_EVENT = "portal-shortcuts";

/** A command's arguments, left out where it takes none. */
type ArgsOf<C extends BridgeCommandName> = BridgeArgs<C> extends Record<string, never> ? [] : [args: BridgeArgs<C>];

const DESKTOP_CAPABILITIES: Readonly<PlatformCapabilities> = Object.freeze({
  multiWindow: true,
  globalShortcuts: true,
  resumableDownloads: true,
  nativeFileStorage: true,
  nativePlayback: true,
  openExternal: false,
  selfUpdate: true,
});

export const DOWNLOAD_CANCELLED = "download cancelled";

/**
 * How the shell refuses a file the person did not pick in its file chooser: one dropped on the
 * page, or put in a field by a test driver. The page hashes such a file itself.
 */
const NOT_CHOSEN = / was not chosen in this window$/;

/** Names one transfer in progress events and in the shell's cancel set. */
export function transferKey(itemId: string, versionId: string): string {
  return `${itemId}:${versionId}`;
}

/** The shell serves stored files under its asset scheme, confined to the application-data folders. */
export function assetUrl(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}

type ProgressListener = (key: string, progress: DownloadProgress) => void;

export class DesktopPlatform implements Platform {
  readonly kind = "desktop" as const;
  readonly capabilities = DESKTOP_CAPABILITIES;

  private readonly stageStateListeners = new Set<(state: StageState) => void>();
  private readonly stageRequestListeners = new Set<() => void>();
  private readonly stageVideoListeners = new Set<(command: StageVideoCommand) => void>();
  private readonly stageReportListeners = new Set<(report: StageReport) => void>();
  private readonly stagePointerListeners = new Set<(pointer: StagePointer) => void>();
  private readonly stageWindowListeners = new Set<(state: StageWindowState) => void>();
  private readonly stageMonitorListeners = new Set<(monitor: number) => void>();
  private readonly progressListeners = new Set<ProgressListener>();
  private subscriptions: Unsubscribe[] = [];

  private registeredShortcuts: ShortcutBinding[] = [];
  private shortcutHandler: ((action: ShortcutAction) => void) | null = null;
  private stopShortcutEvents: Unsubscribe | null = null;
  private shortcutWork: Promise<void> = Promise.resolve();
  private support: Promise<ShortcutSupport> | null = null;
  /** What the page registered, whether grabbed, lent by the desktop's portal, or heard in-window only. */
  private shortcutBindings: ShortcutBinding[] = [];
  private portalBound = false;
  private stopPortalEvents: Unsubscribe | null = null;
  private reach: ShortcutReach | null = null;
  private readonly reachListeners = new Set<(reach: ShortcutReach) => void>();

  constructor(
    private readonly bridge: OrvaneBridge,
    private readonly page: PageContext,
  ) {}

  async init(): Promise<void> {
    if (this.subscriptions.length > 0) return;
    this.subscriptions = [
      this.listen("stage-state", zStageState, (state) => {
        for (const listener of [...this.stageStateListeners]) listener(state);
      }),
      this.listen("download-progress", SHELL_EVENTS["download-progress"], ({ key, phase, bytesDone, totalBytes }) => {
        for (const listener of [...this.progressListeners]) listener(key, { phase, bytesDone, totalBytes });
      }),
      this.bridge.listen("stage-request", () => {
        for (const listener of [...this.stageRequestListeners]) listener();
      }),
      this.listen("stage-video", zStageVideoCommand, (command) => {
        for (const listener of [...this.stageVideoListeners]) listener(command);
      }),
      this.listen("stage-pointer", zStagePointer, (pointer) => {
        for (const listener of [...this.stagePointerListeners]) listener(pointer);
      }),
      this.listen("stage-report", zStageReport, (report) => {
        for (const listener of [...this.stageReportListeners]) listener(report);
      }),
      this.listen("stage-window", SHELL_EVENTS["stage-window"], ({ state }) => {
        for (const listener of [...this.stageWindowListeners]) listener(state);
      }),
      this.listen("stage-monitor", SHELL_EVENTS["stage-monitor"], ({ monitor }) => {
        for (const listener of [...this.stageMonitorListeners]) listener(monitor);
      }),
    ];
    // A Stage window that mounts after the main window broadcast would otherwise stay black
    // until the rep clicks something.
    if (this.isStageWindow()) await this.requestStageState();
  }

  dispose(): void {
    for (const unsubscribe of this.subscriptions) unsubscribe();
    this.subscriptions = [];
  }

  /** Runs a command whose answer carries nothing the page reads. */
  private async run<C extends BridgeCommandName>(command: C, ...args: ArgsOf<C>): Promise<void> {
    await this.invoke(command, ...args);
  }

  /** Runs a command; its answer is as the page received it, unchecked. */
  private async invoke<C extends BridgeCommandName>(command: C, ...args: ArgsOf<C>): Promise<unknown> {
    try {
      return await this.bridge.invoke(command, args[0]);
    } catch (reason) {
      throw asError(reason);
    }
  }

  /** Runs a command and checks its answer against the record the contract says it is. */
  private async ask<C extends BridgeCommandName>(command: C, ...args: ArgsOf<C>): Promise<BridgeAnswer<C>> {
    const answer = await this.invoke(command, ...args);
    // The compiler cannot follow a generic name to its entry; the entry's rule yields exactly BridgeAnswer<C>.
    const rule: BridgeRule<unknown> = BRIDGE_COMMANDS[command].answer;
    return readBridgeRecord(rule, answer, `the shell's answer to ${command}`) as BridgeAnswer<C>;
  }

  /** Hands an event's payload to `deliver` only when it is the record the event carries. */
  private listen<T>(event: string, rule: BridgeRule<T>, deliver: (payload: T) => void): Unsubscribe {
    return this.bridge.listen(event, (payload) => {
      let record: T;
      try {
        record = readBridgeRecord(rule, payload, `the shell's "${event}" event`);
      } catch (error) {
        // Nobody awaits an event, so the mismatch can only be told to whoever reads the console.
        console.error(asError(error).message);
        return;
      }
      deliver(record);
    });
  }

  secureGet(key: string): Promise<string | null> {
    return this.ask("secret_get", { key });
  }

  async secureSet(key: string, value: string): Promise<void> {
    await this.run("secret_set", { key, value });
  }

  async secureDelete(key: string): Promise<void> {
    await this.run("secret_delete", { key });
  }

  readLocalState(): Promise<StoredRecord> {
    return this.ask("state_read");
  }

  async writeLocalState(parts: RecordPartTexts): Promise<void> {
    await this.run("state_write", parts);
  }

  sha256Hex(bytes: Uint8Array): Promise<string> {
    return this.ask("sha256_hex", { payload: Array.from(bytes) });
  }

  async sha256File(file: File, onProgress?: (hashedBytes: number) => void): Promise<string> {
    // The shell knows a picked file only by the name and size WebKit gave the page.
    const { name, size } = file;
    const stopProgress = this.listen("file-hash-progress", SHELL_EVENTS["file-hash-progress"], (progress) => {
      if (progress.name === name && progress.size === size) onProgress?.(progress.hashedBytes);
    });
    try {
      return await this.ask("sha256_file", { name, size });
    } catch (error) {
      if (!NOT_CHOSEN.test(asError(error).message)) throw error;
      return scriptSha256OfFile(file, onProgress);
    } finally {
      stopProgress();
    }
  }

  async downloadAndStore(
    request: DownloadRequest,
    onProgress: ProgressHandler,
    signal?: AbortSignal,
  ): Promise<DownloadOutcome> {
    // The shell clears a transfer's cancel mark when the transfer starts, so a cancel sent before
    // the start would be lost and the download would run anyway.
    if (signal?.aborted) throw new Error(DOWNLOAD_CANCELLED);

    const key = transferKey(request.itemId, request.versionId);
    const forward: ProgressListener = (eventKey, progress) => {
      if (eventKey === key) onProgress(progress);
    };
    let cancelSent = false;
    const cancel = () => {
      if (cancelSent) return;
      cancelSent = true;
      // Not awaited: the transfer itself answers "download cancelled" once it sees the mark.
      this.bridge.invoke("cancel_download", { key }).catch(() => undefined);
    };

    this.progressListeners.add(forward);
    signal?.addEventListener("abort", cancel, { once: true });
    try {
      return await this.ask("download_artifact", {
        request: {
          key,
          itemId: request.itemId,
          versionId: request.versionId,
          artifactId: request.artifactId,
          url: request.url,
          thumbnailUrl: request.thumbnailUrl ?? null,
          totalBytes: request.totalBytes,
          checksumSha256: request.checksumSha256,
          mime: request.mime,
          filename: request.filename,
        },
      });
    } finally {
      this.progressListeners.delete(forward);
      signal?.removeEventListener("abort", cancel);
    }
  }

  async resolveUrl(blob: StoredBlob): Promise<string> {
    // The shell owns the address form (it may serve files another way), so its conversion wins.
    return this.bridge.assetUrl ? this.bridge.assetUrl(blob.handle) : assetUrl(blob.handle);
  }

  async deleteBlob(blob: StoredBlob): Promise<void> {
    await this.run("blob_delete", { handle: blob.handle });
  }

  purgeItemFiles(itemId: string): Promise<LocalPurge> {
    return this.ask("blob_delete_item", { itemId });
  }

  async listBlobs(): Promise<StoredBlob[]> {
    // A large library's list is checked where it lies instead of copied by the rule's parse,
    // which decides (and words the reason) only for a list that does not keep the rule.
    const answer = await this.invoke("blob_list");
    const rule = BRIDGE_COMMANDS.blob_list.answer;
    return keepsRule(rule, answer) ? (answer as StoredBlob[]) : readBridgeRecord(rule, answer, "the shell's answer to blob_list");
  }

  checkForUpdate(baseUrl: string): Promise<UpdateCheck> {
    return this.ask("update_check", { baseUrl });
  }

  installUpdate(build: PublishedBuild): Promise<UpdateOutcome> {
    return this.ask("update_install", { build });
  }

  restart(resume: string): Promise<void> {
    return this.run("app_restart", { resume });
  }

  registerShortcuts(bindings: readonly ShortcutBinding[], handler: (action: ShortcutAction) => void): Promise<void> {
    return this.serializeShortcuts(async () => {
      await this.releaseShortcuts();
      if (bindings.length === 0) return;
      const support = await this.shortcutSupport();
      this.shortcutBindings = [...bindings];
      this.shortcutHandler = handler;
      this.stopShortcutEvents = this.listen(SHORTCUT_EVENT, SHELL_EVENTS[SHORTCUT_EVENT], (event) => this.onShortcutEvent(event));
      if (support.systemWide === "portal") {
        await this.bindPortal().catch((error: unknown) => this.tellReach(support, [], asError(error).message));
        return;
      }
      if (support.systemWide === "none") {
        this.tellReach(support, []);
        return;
      }
      // A key another program holds costs that key only, never the rest.
      const refusals: string[] = [];
      for (const binding of bindings) {
        try {
          await this.run("shortcut_register", { accelerator: binding.accelerator });
          this.registeredShortcuts.push(binding);
        } catch (error) {
          refusals.push(error instanceof Error ? error.message : String(error));
        }
      }
      this.tellReach(support, this.registeredShortcuts.map(({ accelerator }) => ({ accelerator, trigger: null })));
      if (refusals.length > 0) throw new Error(refusals.join("; "));
    });
  }

  unregisterShortcuts(): Promise<void> {
    return this.serializeShortcuts(() => this.releaseShortcuts());
  }

  onShortcutReach(handler: (reach: ShortcutReach) => void): Unsubscribe {
    this.reachListeners.add(handler);
    if (this.reach) handler(this.reach);
    return () => this.reachListeners.delete(handler);
  }

  refreshShortcutReach(): Promise<void> {
    return this.serializeShortcuts(async () => {
      if (this.portalBound) await this.run("portal_shortcuts_list");
    });
  }

  async configureShortcutTriggers(): Promise<void> {
    await this.shortcutWork;
    await this.run("portal_shortcuts_configure");
  }

  /** Asked once: neither the desktop nor what it allows changes while the shell runs. */
  private shortcutSupport(): Promise<ShortcutSupport> {
    this.support ??= this.ask("shortcut_support");
    return this.support;
  }

  /**
   * A store that registers and at once unregisters (a view mounted and unmounted) must end with
   * nothing grabbed, so each change waits for the one before it.
   */
  private serializeShortcuts(work: () => Promise<void>): Promise<void> {
    const run = this.shortcutWork.then(work, work);
    this.shortcutWork = run.catch(() => undefined);
    return run;
  }

  private async releaseShortcuts(): Promise<void> {
    if (this.registeredShortcuts.length > 0) {
      // Forget only once the shell let go, so that a failed release can be retried.
      await this.run("shortcut_unregister_all");
      this.registeredShortcuts = [];
    }
    await this.releasePortal();
    this.shortcutBindings = [];
    this.shortcutHandler = null;
    this.stopShortcutEvents?.();
    this.stopShortcutEvents = null;
  }

  /**
   * The desktop's portal lends the keys for as long as they are registered, which is from Present
   * to Stop: asking earlier would hold the rep's keys, and perhaps ask the rep, before any
   * presentation. Runs inside registerShortcuts' turn.
   */
  private async bindPortal(): Promise<void> {
    const bindings = this.shortcutBindings;
    for (const { accelerator, description } of bindings) {
      await this.run("portal_shortcut_add", { accelerator, description });
    }
    this.portalBound = true;
    // Heard for as long as the keys are bound: the bind's answer, a list asked for later, a
    // trigger the rep changed in the desktop's settings, and the desktop ending the session.
    this.stopPortalEvents = this.listen(PORTAL_EVENT, SHELL_EVENTS[PORTAL_EVENT], (answer) => {
      if (this.portalBound && this.shortcutBindings === bindings) void this.onPortalAnswer(answer);
    });
    await this.run("portal_shortcuts_bind");
  }

  private async onPortalAnswer(answer: PortalShortcutsEvent): Promise<void> {
    this.tellReach(await this.shortcutSupport(), answer.keys, answer.error);
  }

  private async releasePortal(): Promise<void> {
    if (!this.portalBound) return;
    await this.run("portal_shortcuts_release");
    this.portalBound = false;
    this.stopPortalEvents?.();
    this.stopPortalEvents = null;
    this.tellReach(await this.shortcutSupport(), []);
  }

  private tellReach(support: ShortcutSupport, granted: PortalShortcutsEvent["keys"], error: string | null = null): void {
    const reach: ShortcutReach = {
      backend: support.backend,
      keys: this.shortcutBindings.map(({ action, accelerator }) => {
        const grant = granted.find((key) => key.accelerator === accelerator);
        return { action, accelerator, systemWide: grant !== undefined, trigger: grant?.trigger ?? null };
      }),
      error,
      triggerSettings: support.triggerSettings,
    };
    this.reach = reach;
    for (const listener of [...this.reachListeners]) listener(reach);
  }

  private onShortcutEvent(event: GlobalShortcutEvent): void {
    // Key-up is reported too; acting on it would fire every shortcut twice.
    if (event.state !== "Pressed") return;
    const binding = this.shortcutBindings.find((b) => b.accelerator === event.accelerator);
    if (binding && this.shortcutHandler) this.shortcutHandler(binding.action);
  }

  keyLabel(accelerator: string): string {
    return keyLabel(accelerator);
  }

  isStageWindow(): boolean {
    return pageIsStageWindow(this.page);
  }

  async openStageWindow(): Promise<void> {
    await this.run("open_stage_window");
  }

  closeStageWindow(): Promise<StageCloseOutcome> {
    return this.ask("close_stage_window");
  }

  async setStageFullscreen(fullscreen: boolean): Promise<void> {
    await this.run("stage_set_fullscreen", { fullscreen });
  }

  async setMainFullscreen(fullscreen: boolean): Promise<void> {
    await this.run("window_set_fullscreen", { fullscreen });
  }

  windowReport(): Promise<StageWindowInfo[]> {
    return this.ask("window_report");
  }

  onStageWindow(handler: (state: StageWindowState) => void): Unsubscribe {
    this.stageWindowListeners.add(handler);
    return () => this.stageWindowListeners.delete(handler);
  }

  onStageMonitorOffer(handler: (monitor: number) => void): Unsubscribe {
    this.stageMonitorListeners.add(handler);
    return () => this.stageMonitorListeners.delete(handler);
  }

  async moveStageToMonitor(monitor: number): Promise<void> {
    await this.run("stage_move_to_monitor", { monitor });
  }

  async stageMounted(): Promise<void> {
    await this.run("stage_mounted");
  }

  async broadcastStage(state: StageState): Promise<void> {
    await this.bridge.emit("stage-state", state);
  }

  onStageState(handler: (state: StageState) => void): Unsubscribe {
    this.stageStateListeners.add(handler);
    return () => this.stageStateListeners.delete(handler);
  }

  async requestStageState(): Promise<void> {
    await this.bridge.emit("stage-request");
  }

  onStageRequest(handler: () => void): Unsubscribe {
    this.stageRequestListeners.add(handler);
    return () => this.stageRequestListeners.delete(handler);
  }

  async sendStageVideo(command: StageVideoCommand): Promise<void> {
    await this.bridge.emit("stage-video", command);
  }

  onStageVideo(handler: (command: StageVideoCommand) => void): Unsubscribe {
    this.stageVideoListeners.add(handler);
    return () => this.stageVideoListeners.delete(handler);
  }

  async sendStagePointer(pointer: StagePointer): Promise<void> {
    await this.bridge.emit("stage-pointer", pointer);
  }

  onStagePointer(handler: (pointer: StagePointer) => void): Unsubscribe {
    this.stagePointerListeners.add(handler);
    return () => this.stagePointerListeners.delete(handler);
  }

  async reportStage(report: StageReport): Promise<void> {
    await this.bridge.emit("stage-report", report);
  }

  onStageReport(handler: (report: StageReport) => void): Unsubscribe {
    this.stageReportListeners.add(handler);
    return () => this.stageReportListeners.delete(handler);
  }

  async openExternal(_url: string): Promise<void> {
    throw new Error(
      "Opening a browser from the desktop build needs the shell's opener plug-in, which this build does not include.",
    );
  }
}
