import { EventEmitter } from "node:events";
import { Logger, run, runMigrations, type Runner, type Task, type WorkerEvents } from "graphile-worker";
import type { Db } from "../database/database.ts";
import { artifactRow } from "./catalog-store.ts";
import { DERIVE_TASK, type DeriveJob } from "./derivation-queue.ts";
import type { Derivations } from "./derive.ts";

const HEARTBEAT_MS = 1_000;
/**
 * A worker silent for this long is taken for dead, and its job is handed to a worker still beating.
 * Ten beats: long enough that a busy worker is never mistaken for a dead one, which would run its job twice.
 */
const DEAD_AFTER_MS = 10_000;

/** The queue's own tables and functions, made or upgraded by whichever process comes first. */
export function prepareJobQueue(databaseUrl: string): Promise<void> {
  return runMigrations({ connectionString: databaseUrl, logger: quietLogger });
}

/** The queue's chatter stays out of the server's output; its faults do not. */
const quietLogger = new Logger(() => (level, message) => {
  if (level === "error") console.error(`job queue: ${message}`);
});

export interface DerivationWorker {
  stop(): Promise<void>;
}

/**
 * Takes derivation jobs from the database, one at a time. Every worker beats in `job_workers`;
 * one that stops beating (killed, or its machine gone) has its job unlocked by another, which
 * takes it up, instead of the job waiting hours for its lock to expire.
 */
export async function startDerivationWorker(db: Db, databaseUrl: string, derivations: Derivations): Promise<DerivationWorker> {
  const derive: Task = async (payload) => {
    const { sourceId, kind } = payload as DeriveJob;
    await derivations.derive(sourceId, kind);
    // Stopped part-way, the master is still pending: failing the attempt puts the job back for another worker.
    if ((await artifactRow(db, sourceId))?.derivation === "pending") throw new Error("the worker stopped before the derived files were made");
  };
  const events: WorkerEvents = new EventEmitter();
  // Jobs are locked in the name of the worker pool, so the pool is what beats.
  const workerIds = new Set<string>();
  events.on("pool:create", ({ workerPool }) => workerIds.add(workerPool.id));
  await prepareJobQueue(databaseUrl);
  const runner: Runner = await run({
    connectionString: databaseUrl,
    concurrency: 1,
    noHandleSignals: true,
    pollInterval: 1_000,
    taskList: { [DERIVE_TASK]: derive },
    logger: quietLogger,
    events,
  });
  const beat = async () => {
    // The machine's clock, not the server's: a test that moves the server's clock must not kill its workers.
    const at = Date.now();
    for (const id of workerIds) {
      await db.run("INSERT INTO job_workers (worker_id, seen_ms) VALUES (?, ?) ON CONFLICT (worker_id) DO UPDATE SET seen_ms = excluded.seen_ms", [id, at]);
    }
    const dead = (await db.all<{ worker_id: string }>("SELECT worker_id FROM job_workers WHERE seen_ms < ?", [at - DEAD_AFTER_MS])).map((row) => row.worker_id);
    if (dead.length === 0) return;
    await db.transaction(async () => {
      await db.get("SELECT 1 AS unlocked FROM graphile_worker.force_unlock_workers(CAST(? AS TEXT[]))", [dead]);
      for (const id of dead) await db.run("DELETE FROM job_workers WHERE worker_id = ?", [id]);
    });
  };
  const heart = setInterval(() => void beat().catch((error: unknown) => console.error(`job queue: ${String(error)}`)), HEARTBEAT_MS);
  await beat();
  return {
    async stop() {
      clearInterval(heart);
      await derivations.stop();
      await runner.stop();
      for (const id of workerIds) await db.run("DELETE FROM job_workers WHERE worker_id = ?", [id]);
    },
  };
}
