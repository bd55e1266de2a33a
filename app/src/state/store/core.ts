import type { CatalogManifest } from "@orvane/shared";
import type { ApiClient } from "../../api/client.ts";
import type { TelemetryQueue, TelemetryRecord } from "../../lib/telemetry.ts";
import type { Platform } from "../../platform/types.ts";
import type { Action } from "../actions.ts";
import { reducer } from "../reducer.ts";
import type { AppState } from "../state.ts";
import { initialState, ownEntry } from "../state.ts";
import type { AccountRecord, RestoredRecord } from "./persisted.ts";
import { emptyAccountRecord } from "./persisted.ts";
import { RecordWriter } from "./record-parts.ts";

export type Watcher = (previous: AppState, next: AppState) => void;
export type Listener = () => void;

/** A sentence for a person from whatever a failed operation threw. */
export function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

export const wait = (ms: number): Promise<void> => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * The window's single state and the services every store module shares. Dispatching updates the
 * current snapshot synchronously, so a read after any wait sees every change applied before it,
 * whether or not the views have redrawn; modules never hold on to a state across a wait.
 */
export class StoreCore {
  private current: AppState = initialState();
  private readonly listeners = new Set<Listener>();
  private readonly watchers: Watcher[] = [];
  private readonly disposers: (() => void)[] = [];
  private notifying = false;
  private pendingFrom: AppState | null = null;
  private writes: Promise<void> = Promise.resolve();
  private nextWrite: Promise<void> | null = null;
  private sessionEpoch = 0;
  /** The other accounts' parts of the record, kept as read so that every write carries them on. */
  private accounts: Record<string, AccountRecord> = {};
  private unclaimed: AccountRecord | null = null;
  /** Whose run of show and telemetry the window holds; nobody's while signed out. */
  private owner: string | null = null;
  private lastManifest: CatalogManifest | null = null;
  /** Whose catalogue `lastManifest` is. */
  private lastManifestAccount: string | null = null;
  private heardManifest: CatalogManifest | null = null;
  private readonly writer: RecordWriter;
  /**
   * Settles once the record's stored files have been held against the shell's list. Whatever
   * puts a file on the Stage or plans downloads from the record waits for it: a file lost from
   * the disk would otherwise show a broken Stage, or never be fetched again.
   */
  filesConfirmed: Promise<void> = Promise.resolve();

  constructor(
    readonly platform: Platform,
    readonly api: ApiClient,
    readonly telemetry: TelemetryQueue,
  ) {
    this.writer = new RecordWriter(platform);
  }

  get state(): AppState {
    return this.current;
  }

  /** Changes with every sign-in and sign-out, so work started for one session can tell it is stale. */
  get epoch(): number {
    return this.sessionEpoch;
  }

  newSession(): void {
    this.sessionEpoch += 1;
  }

  /** Takes in what boot read, before anything is written. */
  restoreRecord(record: RestoredRecord): void {
    this.accounts = record.accounts;
    this.unclaimed = record.unclaimed;
    this.lastManifest = record.manifest;
    this.lastManifestAccount = record.manifestAccountId;
    this.writer.restored(record);
    this.dispatch({ type: "keys-changed", overrides: record.keys });
  }

  /**
   * Reads the catalogue from the server, remembering the answer as the newest it gave; asks only
   * for what changed since the catalogue the window holds or last kept.
   */
  async fetchManifest(): Promise<CatalogManifest> {
    const manifest = await this.api.getManifest(this.keptManifest);
    this.heardManifest = manifest;
    return manifest;
  }

  /** The last catalogue the server gave this window; a kept one read from disk never is. */
  get manifestFromServer(): CatalogManifest | null {
    return this.heardManifest;
  }

  /** The catalogue last applied on this laptop, whoever was signed in. */
  get keptManifest(): CatalogManifest | null {
    return this.current.manifest ?? this.lastManifest;
  }

  /** The catalogue the laptop holds for this account, read from disk at boot. */
  keptManifestOf(userId: string): CatalogManifest | null {
    return this.lastManifestAccount === userId ? this.lastManifest : null;
  }

  /** Puts the account's own run of show and telemetry into the window. */
  takeAccount(userId: string): void {
    let own = ownEntry(this.accounts, userId);
    if (!own && this.unclaimed) {
      own = this.unclaimed;
      this.unclaimed = null;
    }
    own ??= emptyAccountRecord();
    this.owner = userId;
    this.telemetry.restore(own.telemetry);
    this.dispatch({ type: "plan-set", itemIds: own.planned });
    this.dispatch({ type: "meetings-set", meetings: own.meetings ?? [] });
  }

  /** Sets the account's part aside, so the next person on the laptop starts from nothing of theirs. */
  leaveAccount(): void {
    if (this.owner !== null) this.accounts = { ...this.accounts, [this.owner]: this.ownerRecord() };
    this.owner = null;
    this.telemetry.restore(emptyAccountRecord().telemetry);
    this.dispatch({ type: "plan-set", itemIds: [] });
    this.dispatch({ type: "meetings-set", meetings: [] });
  }

  private ownerRecord(): AccountRecord {
    const { planned, meetings } = this.current;
    const record: AccountRecord = { planned, telemetry: this.telemetry.snapshot() };
    return meetings.length > 0 ? { ...record, meetings } : record;
  }

  dispatch(action: Action): void {
    const previous = this.current;
    const next = reducer(previous, action);
    if (next === previous) return;
    this.current = next;
    this.runWatchers(previous);
    for (const listener of [...this.listeners]) listener();
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Runs after every change. A watcher may dispatch; it then runs again once the current round ends. */
  watch(watcher: Watcher): void {
    this.watchers.push(watcher);
  }

  onDispose(disposer: () => void): void {
    this.disposers.push(disposer);
  }

  dispose(): void {
    for (const disposer of this.disposers.splice(0).reverse()) disposer();
    this.listeners.clear();
  }

  notice(notice: string | null): void {
    this.dispatch({ type: "notice", notice });
  }

  error(error: string | null): void {
    this.dispatch({ type: "error", error });
  }

  /**
   * Writes the record, one write at a time; a failed write is not fatal, the next one replaces
   * the record. A write asked for while another is under way is answered by the next write, which
   * reads the state when it starts and so carries this change and every later one: a mirror
   * completing files faster than the disk takes the record pays for one write per round instead
   * of one per file. Each write carries only the parts that changed since the last one stored.
   */
  persist(): Promise<void> {
    if (this.nextWrite) return this.nextWrite;
    const write = this.writes.then(() => {
      this.nextWrite = null;
      const { local, blobs, manifest: held, user } = this.current;
      const manifest = this.keptManifest;
      // A catalogue in the window is the signed-in account's; one only kept keeps its owner.
      if (held !== null) this.lastManifestAccount = user?.id ?? null;
      this.lastManifest = manifest;
      const accounts = this.owner === null ? this.accounts : { ...this.accounts, [this.owner]: this.ownerRecord() };
      const keys = this.current.keyOverrides;
      return this.writer.write({ local, blobs, manifest, manifestAccountId: this.lastManifestAccount, accounts, unclaimed: this.unclaimed, keys });
    });
    this.nextWrite = write;
    this.writes = write.catch(() => undefined);
    return write;
  }

  /** Queues a presentation event and saves it at once, so an event recorded offline survives a restart. */
  recordPresentation(entry: TelemetryRecord): void {
    const before = this.telemetry.size + this.telemetry.droppedCount;
    this.telemetry.record(entry);
    if (this.telemetry.size + this.telemetry.droppedCount !== before) void this.persist().catch(() => undefined);
  }

  /** Sends queued telemetry; what left the queue is saved as gone so a restart does not send it again. */
  async flushTelemetry(): Promise<void> {
    const { sent, refused } = await this.telemetry.flush();
    if (sent + refused > 0) await this.persist().catch(() => undefined);
  }

  private runWatchers(previous: AppState): void {
    if (this.notifying) {
      this.pendingFrom ??= previous;
      return;
    }
    this.notifying = true;
    try {
      let from: AppState | null = previous;
      while (from) {
        const to = this.current;
        for (const watcher of this.watchers) watcher(from, to);
        from = this.pendingFrom === null ? null : to;
        this.pendingFrom = null;
      }
    } finally {
      this.notifying = false;
    }
  }
}
