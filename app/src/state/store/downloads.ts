import type { CatalogManifest, DownloadGrant, DownloadTask, LocalLibraryState, RefusedGrant } from "@orvane/shared";
import { planSync } from "@orvane/shared";
import type { DownloadPhase, Platform, StoredBlob } from "../../platform/types.ts";
import type { DownloadEntry } from "../state.ts";
import { wait } from "./core.ts";

export const MAX_CONCURRENT = 3;
export const MAX_ATTEMPTS = 3;
const RETRY_BASE_MS = 400;
/** A grant asked for ahead of its transfer is used only this young; an older one is asked for again. */
export const EARLY_GRANT_MAX_AGE_MS = 60_000;
/** Transfers whose grants are asked for together, ahead of time. */
export const GRANT_BATCH = 16;
/** A new batch is asked for once fewer than this many upcoming transfers hold grants. */
const GRANTS_AHEAD = 2 * MAX_CONCURRENT;

export interface DownloadApi {
  getDownloadGrant(artifactId: string): Promise<DownloadGrant>;
  getDownloadGrants(artifactIds: readonly string[]): Promise<(DownloadGrant | RefusedGrant)[]>;
}

export interface DownloadCallbacks {
  onQueued(entry: DownloadEntry): void;
  onProgress(key: string, phase: DownloadPhase, bytesDone: number, totalBytes: number): void;
  /** A transfer ended verified: the stored file is the item's ready copy of its version. */
  onDone(key: string, blob: StoredBlob, thumbnailHandle: string | null, thumbnailUrl: string | null): void;
  onFailed(key: string, message: string): void;
}

/** Handed to planning unchanged. */
export interface DownloadPassOptions {
  prefetchItemIds?: string[];
  maxBytes?: number;
}

export interface DownloadPassResult {
  done: number;
}

/** What a pass has still to start, and every transfer it started. */
interface PassQueue {
  tasks: DownloadTask[];
  cursor: number;
  started: Set<string>;
}

/** A transfer that ended verified, with its cover when one came along. */
interface StoredTransfer {
  blob: StoredBlob;
  thumbnailHandle: string | null;
  thumbnailAddress: string | null;
}

/** The grants one attempt needs: its file's, and its cover's when it has one (a refused cover is null). */
interface AttemptGrants {
  file: Promise<DownloadGrant>;
  thumbnailUrl: Promise<string | null>;
  askedAt: number;
  /** Both answers once they are in, so that an attempt holding them sends its request without waiting a turn. */
  settled?: { file: DownloadGrant; thumbnailUrl: string | null };
}

type CoordinatorPlatform = Pick<Platform, "downloadAndStore" | "resolveUrl" | "deleteBlob" | "listBlobs">;

const transferKeyOf = (blob: StoredBlob): string => `${blob.itemId}:${blob.versionId}`;

/**
 * A planned file the shell already holds, verified against the very checksum the plan asks for.
 * The laptop's record is written a little after the shell records a file, so a process ended in
 * between leaves verified bytes the record does not name; they are taken as they are, not fetched
 * again.
 */
function keptFile(verified: ReadonlyMap<string, StoredBlob>, task: DownloadTask): StoredTransfer | null {
  const blob = verified.get(task.key);
  if (!blob || blob.artifactId !== task.artifactId || blob.checksumSha256 !== task.checksumSha256) return null;
  return { blob, thumbnailHandle: null, thumbnailAddress: null };
}

function messageOf(error: unknown): string {
  return error instanceof Error && error.message ? error.message : "Download failed";
}

/**
 * Runs the downloads of one sync pass. What to fetch and in which order is planning's decision;
 * this owns concurrency, retries with fresh grants, progress, cancellation, and reporting each
 * finished download at once so that quitting halfway loses none of the finished work.
 */
export class DownloadCoordinator {
  private cancelled = false;
  private following: ((next: { manifest: CatalogManifest; local: LocalLibraryState }) => void) | null = null;
  private readonly transfers = new Map<string, AbortController>();

  constructor(
    private readonly platform: CoordinatorPlatform,
    private readonly api: DownloadApi,
    private readonly callbacks: DownloadCallbacks,
  ) {}

  async sync(
    manifest: CatalogManifest,
    local: LocalLibraryState,
    options: DownloadPassOptions = {},
  ): Promise<DownloadPassResult> {
    this.cancelled = false;
    const result: DownloadPassResult = { done: 0 };
    const { downloads } = planSync(manifest, local, options);
    if (downloads.length === 0) return result;
    const verified = await this.verifiedOnDisk();
    const queue: PassQueue = { tasks: downloads, cursor: 0, started: new Set() };
    // The grants of the next transfers are asked for together while the current ones run, so that
    // a transfer that ends is followed at once by the next instead of by a round trip to the server.
    const early = new Map<string, AttemptGrants>();
    const lacksGrants = (task: DownloadTask) => !early.has(task.key) && !keptFile(verified, task);
    const askAhead = () => {
      const { tasks, cursor } = queue;
      if (!tasks.slice(cursor, cursor + GRANTS_AHEAD).some(lacksGrants)) return;
      const batch = tasks.slice(cursor, cursor + GRANT_BATCH).filter(lacksGrants);
      for (const [key, grants] of this.askGrantsTogether(batch)) early.set(key, grants);
    };
    askAhead();
    const commit = (task: DownloadTask, stored: StoredTransfer) => {
      result.done += 1;
      this.callbacks.onDone(task.key, stored.blob, stored.thumbnailHandle, stored.thumbnailAddress);
    };
    const worker = async (): Promise<void> => {
      // A finished transfer is committed right after the next one's request has left, in the same
      // turn: the shell fetches the next file while the page brings its state up to date.
      let finished: (() => void) | null = null;
      while (!this.cancelled) {
        const task = queue.tasks[queue.cursor++];
        if (!task) break;
        queue.started.add(task.key);
        const kept = keptFile(verified, task);
        const grants = early.get(task.key);
        early.delete(task.key);
        askAhead();
        const running = kept ? Promise.resolve(kept) : this.transfer(task, grants);
        finished?.();
        finished = null;
        const stored = await running;
        if (stored) finished = () => commit(task, stored);
      }
      finished?.();
    };
    const workers = new Set<Promise<void>>();
    const addWorkers = () => {
      const wanted = Math.min(MAX_CONCURRENT, queue.tasks.length - queue.cursor + workers.size);
      while (workers.size < wanted) {
        const running: Promise<void> = worker().finally(() => workers.delete(running));
        workers.add(running);
      }
    };
    this.following = (next) => {
      // What this pass already started is its own to finish; the rest is planned again.
      queue.tasks = planSync(next.manifest, next.local, options).downloads.filter((task) => !queue.started.has(task.key));
      queue.cursor = 0;
      askAhead();
      addWorkers();
    };
    try {
      addWorkers();
      while (workers.size > 0) await Promise.all(workers);
    } finally {
      this.following = null;
    }
    return result;
  }

  /**
   * Plans the running pass again from a catalogue that arrived while it ran, so a new title is
   * fetched in this pass rather than after it. Answers whether a pass was running to take it.
   */
  follow(manifest: CatalogManifest, local: LocalLibraryState): boolean {
    if (!this.following || this.cancelled) return false;
    this.following({ manifest, local });
    return true;
  }

  /** No further transfer starts; every transfer in flight is aborted and reports its failure. */
  cancelAll(): void {
    this.cancelled = true;
    for (const controller of this.transfers.values()) controller.abort();
    this.transfers.clear();
  }

  /** Deletes one item's stored file; the store forgets its records once it is gone. */
  async evict(blob: StoredBlob): Promise<void> {
    await this.platform.deleteBlob(blob);
  }

  /** The files the shell verified and recorded, by download key; none when it cannot say. */
  private async verifiedOnDisk(): Promise<Map<string, StoredBlob>> {
    const listed = await this.platform.listBlobs().catch(() => [] as StoredBlob[]);
    return new Map(listed.map((blob) => [transferKeyOf(blob), blob]));
  }

  private askGrants(task: DownloadTask): AttemptGrants {
    return this.attemptGrants(task, (artifactId) => this.api.getDownloadGrant(artifactId));
  }

  /**
   * The grants of several transfers in one request. Whatever the request does not grant (it
   * failed, or refused an artifact) is asked for on its own, so every refusal reads exactly as
   * the single request words it.
   */
  private askGrantsTogether(tasks: readonly DownloadTask[]): Map<string, AttemptGrants> {
    const artifactIds = tasks.flatMap((task) => (task.thumbnailArtifactId ? [task.artifactId, task.thumbnailArtifactId] : [task.artifactId]));
    const granted = this.api
      .getDownloadGrants(artifactIds)
      .then((answers) => new Map(answers.filter((answer) => !("refused" in answer)).map((grant) => [grant.artifactId, grant as DownloadGrant])))
      .catch(() => new Map<string, DownloadGrant>());
    const grantOf = async (artifactId: string) => (await granted).get(artifactId) ?? this.api.getDownloadGrant(artifactId);
    return new Map(tasks.map((task) => [task.key, this.attemptGrants(task, grantOf)]));
  }

  private attemptGrants(task: DownloadTask, grantOf: (artifactId: string) => Promise<DownloadGrant>): AttemptGrants {
    const file = grantOf(task.artifactId);
    // A grant nobody comes to use (the pass was cancelled) must not be reported as unhandled.
    file.catch(() => undefined);
    const thumbnailUrl = task.thumbnailArtifactId
      ? grantOf(task.thumbnailArtifactId).then(
          (grant) => grant.url,
          // A missing thumbnail costs only the picture.
          () => null,
        )
      : Promise.resolve(null);
    const grants: AttemptGrants = { file, thumbnailUrl, askedAt: Date.now() };
    Promise.all([file, thumbnailUrl]).then(
      ([fileGrant, url]) => (grants.settled = { file: fileGrant, thumbnailUrl: url }),
      () => undefined,
    );
    return grants;
  }

  private async transfer(task: DownloadTask, early: AttemptGrants | undefined): Promise<StoredTransfer | null> {
    const controller = new AbortController();
    this.transfers.set(task.key, controller);
    this.callbacks.onQueued({
      key: task.key,
      itemId: task.itemId,
      title: task.title,
      phase: "queued",
      bytesDone: 0,
      totalBytes: task.totalBytes,
    });
    let lastError = "Download failed";
    try {
      for (let attempt = 1; attempt <= MAX_ATTEMPTS; attempt += 1) {
        if (this.cancelled) break;
        // Grants are short-lived, so every attempt after the first asks for fresh ones.
        const grants =
          attempt === 1 && early && Date.now() - early.askedAt <= EARLY_GRANT_MAX_AGE_MS ? early : this.askGrants(task);
        try {
          return await this.attempt(task, grants, controller.signal);
        } catch (error) {
          lastError = messageOf(error);
          if (this.cancelled) break;
          if (attempt < MAX_ATTEMPTS) await wait(RETRY_BASE_MS * 2 ** (attempt - 1));
        }
      }
    } finally {
      if (this.transfers.get(task.key) === controller) this.transfers.delete(task.key);
    }
    this.callbacks.onFailed(task.key, lastError);
    return null;
  }

  private async attempt(task: DownloadTask, grants: AttemptGrants, signal: AbortSignal): Promise<StoredTransfer> {
    const { file: grant, thumbnailUrl } = grants.settled ?? { file: await grants.file, thumbnailUrl: await grants.thumbnailUrl };
    const outcome = await this.platform.downloadAndStore(
      {
        itemId: task.itemId,
        versionId: task.versionId,
        artifactId: task.artifactId,
        url: grant.url,
        checksumSha256: grant.checksumSha256,
        mime: grant.mime,
        filename: grant.filename,
        totalBytes: grant.sizeBytes || task.sizeBytes,
        thumbnailUrl,
      },
      (progress) => this.callbacks.onProgress(task.key, progress.phase, progress.bytesDone, progress.totalBytes),
      signal,
    );
    let thumbnailAddress: string | null = null;
    if (outcome.thumbnailHandle !== null) {
      try {
        thumbnailAddress = await this.platform.resolveUrl({
          ...outcome.blob,
          handle: outcome.thumbnailHandle,
          mime: "image/jpeg",
        });
      } catch {
        thumbnailAddress = null;
      }
    }
    return { blob: outcome.blob, thumbnailHandle: outcome.thumbnailHandle, thumbnailAddress };
  }
}
