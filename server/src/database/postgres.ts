import { AsyncLocalStorage } from "node:async_hooks";
import pg from "pg";
import type { Db } from "./database.ts";
import { MIGRATIONS } from "./postgres-migrations.ts";

const INT8 = 20;
const NUMERIC = 1700;
/** Any number that names this lock; every process migrating the same database takes the same one. */
const MIGRATION_LOCK = 7_406_211;

/** Counts and sums come back as 64-bit integers; the catalogue's never leave the safe range of a double. */
const types = {
  getTypeParser: ((oid: number, format?: "text" | "binary") =>
    oid === INT8 || oid === NUMERIC ? (text: string) => Number(text) : pg.types.getTypeParser(oid, format)) as typeof pg.types.getTypeParser,
};

/** `?` placeholders become `$1, $2, …`; quoted text and names are copied as they are. */
export function numberPlaceholders(sql: string): string {
  let out = "";
  let quote: string | null = null;
  let next = 1;
  for (const char of sql) {
    if (quote) {
      if (char === quote) quote = null;
      out += char;
    } else if (char === "'" || char === '"') {
      quote = char;
      out += char;
    } else if (char === "?") {
      out += `$${next++}`;
    } else {
      out += char;
    }
  }
  return out;
}

class PostgresDatabase implements Db {
  private readonly ambient = new AsyncLocalStorage<pg.PoolClient>();
  private readonly texts = new Map<string, string>();

  constructor(private readonly pool: pg.Pool) {}

  async all<Row>(sql: string, params: readonly unknown[] = []): Promise<Row[]> {
    return (await this.query(sql, params)).rows as Row[];
  }

  async get<Row>(sql: string, params: readonly unknown[] = []): Promise<Row | undefined> {
    return (await this.query(sql, params)).rows[0] as Row | undefined;
  }

  async run(sql: string, params: readonly unknown[] = []): Promise<{ changes: number }> {
    return { changes: (await this.query(sql, params)).rowCount ?? 0 };
  }

  async transaction<T>(work: () => Promise<T>): Promise<T> {
    if (this.ambient.getStore()) return work();
    const client = await this.pool.connect();
    try {
      await client.query("BEGIN");
      try {
        const result = await this.ambient.run(client, work);
        await client.query("COMMIT");
        return result;
      } catch (error) {
        await client.query("ROLLBACK");
        throw error;
      }
    } finally {
      client.release();
    }
  }

  close(): Promise<void> {
    return this.pool.end();
  }

  private query(sql: string, params: readonly unknown[]): Promise<pg.QueryResult> {
    let text = this.texts.get(sql);
    if (text === undefined) {
      text = numberPlaceholders(sql);
      this.texts.set(sql, text);
    }
    return (this.ambient.getStore() ?? this.pool).query(text, params as unknown[]);
  }
}

async function migrate(pool: pg.Pool): Promise<void> {
  const client = await pool.connect();
  try {
    await client.query("BEGIN");
    await client.query("SELECT pg_advisory_xact_lock($1)", [MIGRATION_LOCK]);
    await client.query("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at TIMESTAMPTZ NOT NULL DEFAULT now())");
    const applied = new Set((await client.query<{ version: number }>("SELECT version FROM schema_migrations")).rows.map((row) => row.version));
    const newest = Math.max(0, ...applied);
    if (newest > MIGRATIONS[MIGRATIONS.length - 1]!.version) {
      throw new Error(`the database's schema (version ${newest}) is newer than this server knows; run a server at least as new as the one that upgraded it`);
    }
    for (const migration of MIGRATIONS) {
      if (applied.has(migration.version)) continue;
      await client.query(migration.sql);
      await client.query("INSERT INTO schema_migrations (version) VALUES ($1)", [migration.version]);
    }
    await client.query("COMMIT");
  } catch (error) {
    await client.query("ROLLBACK").catch(() => undefined);
    throw error;
  } finally {
    client.release();
  }
}

/** Connects to the database at `url`, creating or upgrading its schema first. */
export async function openPostgres(url: string): Promise<Db> {
  const pool = new pg.Pool({ connectionString: url, types, max: 10 });
  // An idle connection the server drops must not take the process down with it.
  pool.on("error", () => undefined);
  try {
    await migrate(pool);
  } catch (error) {
    await pool.end();
    throw new Error(`the PostgreSQL database could not be opened: ${error instanceof Error ? error.message : String(error)}`);
  }
  return new PostgresDatabase(pool);
}
