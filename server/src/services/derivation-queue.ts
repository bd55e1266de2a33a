import type { Db } from "../database/database.ts";
import { setTimeout as delay } from "node:timers/promises";

/** Where a committed master's derived files are asked for: the embedded queue, or the database's. */
export interface DerivationQueue {
  schedule(sourceId: string, kind: string): Promise<void>;
  /** Resolves once no derivation is waiting or running; seeding and tests wait on it. */
  idle(): Promise<void>;
  stop(): Promise<void>;
}

export const DERIVE_TASK = "derive";
/** A derivation that fails on its own is recorded as failed and not retried; these are for workers that died or lost the database. */
const DERIVE_ATTEMPTS = 5;
const IDLE_POLL_MS = 100;

export interface DeriveJob {
  sourceId: string;
  kind: string;
}

/**
 * Queues derivations as jobs in PostgreSQL for worker processes (graphile-worker); the API
 * process does no media work. The job key is the master's id, so asking twice queues it once.
 */
export class DatabaseDerivationQueue implements DerivationQueue {
  constructor(private readonly db: Db) {}

  schedule(sourceId: string, kind: string): Promise<void> {
    return this.db.transaction(async () => {
      await this.db.run("UPDATE artifacts SET derivation = 'pending', derivation_error = NULL WHERE id = ?", [sourceId]);
      await this.db.get(
        `SELECT 1 AS queued FROM graphile_worker.add_job(CAST(? AS TEXT), json_build_object('sourceId', CAST(? AS TEXT), 'kind', CAST(? AS TEXT)),
           max_attempts => CAST(? AS INTEGER), job_key => CAST(? AS TEXT))`,
        [DERIVE_TASK, sourceId, kind, DERIVE_ATTEMPTS, sourceId],
      );
    });
  }

  /** The work happens in other processes, so its end is read from the masters' own records. */
  async idle(): Promise<void> {
    while (await this.db.get("SELECT 1 AS waiting FROM artifacts WHERE derivation = 'pending' LIMIT 1")) await delay(IDLE_POLL_MS);
  }

  async stop(): Promise<void> {}
}
