import { AsyncLocalStorage } from "node:async_hooks";
import Database from "better-sqlite3";
import type { Db } from "./database.ts";

const SCHEMA = `
CREATE TABLE IF NOT EXISTS workspace (
  id TEXT PRIMARY KEY,
  revision INTEGER NOT NULL DEFAULT 0,
  last_publish_at TEXT,
  demo_seeded_at TEXT,
  delta_floor INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  role TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  active INTEGER NOT NULL DEFAULT 1,
  must_change_password INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  last_login_at TEXT
);
CREATE TABLE IF NOT EXISTS devices (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  platform TEXT NOT NULL,
  app_version TEXT,
  refresh_hash TEXT NOT NULL UNIQUE,
  refresh_issued_at TEXT,
  status TEXT NOT NULL DEFAULT 'active',
  created_at TEXT NOT NULL,
  last_seen_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS spent_refresh_tokens (
  hash TEXT PRIMARY KEY,
  device_id TEXT NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
  spent_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS spent_refresh_tokens_device ON spent_refresh_tokens(device_id);
CREATE TABLE IF NOT EXISTS items (
  id TEXT PRIMARY KEY,
  seq INTEGER NOT NULL,
  title TEXT NOT NULL,
  kind TEXT NOT NULL,
  summary TEXT,
  client_name TEXT,
  status TEXT NOT NULL,
  tags TEXT NOT NULL,
  current_version_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  published_title TEXT,
  changed_revision INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS versions (
  id TEXT PRIMARY KEY,
  item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  version_no INTEGER NOT NULL,
  changelog TEXT NOT NULL,
  published_at TEXT,
  created_at TEXT NOT NULL,
  UNIQUE (item_id, version_no)
);
CREATE TABLE IF NOT EXISTS artifacts (
  id TEXT PRIMARY KEY,
  seq INTEGER NOT NULL,
  version_id TEXT NOT NULL REFERENCES versions(id) ON DELETE CASCADE,
  role TEXT NOT NULL,
  filename TEXT NOT NULL,
  mime TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  checksum_sha256 TEXT NOT NULL,
  duration_ms INTEGER,
  width INTEGER,
  height INTEGER,
  page_count INTEGER,
  state TEXT NOT NULL,
  error TEXT,
  derivation TEXT,
  derivation_error TEXT,
  created_at TEXT NOT NULL,
  committed_at TEXT
);
CREATE TABLE IF NOT EXISTS removals (
  item_id TEXT PRIMARY KEY,
  seq INTEGER NOT NULL,
  title TEXT NOT NULL,
  purged_at TEXT NOT NULL,
  revision INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS facet_values (
  facet TEXT NOT NULL,
  value TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (facet, value)
);
CREATE TABLE IF NOT EXISTS events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  device_id TEXT,
  user_id TEXT,
  item_id TEXT NOT NULL,
  version_id TEXT,
  run_of_show_id TEXT,
  started_at TEXT NOT NULL,
  ended_at TEXT NOT NULL,
  dwell_ms INTEGER NOT NULL,
  rep_rating INTEGER,
  received_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS events_item ON events(item_id);
CREATE TABLE IF NOT EXISTS event_totals (
  item_id TEXT PRIMARY KEY,
  shows INTEGER NOT NULL,
  dwell_ms_total INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS limit_counts (
  scope TEXT NOT NULL,
  key TEXT NOT NULL,
  count INTEGER NOT NULL,
  until_ms INTEGER NOT NULL,
  PRIMARY KEY (scope, key)
);
CREATE INDEX IF NOT EXISTS limit_counts_until ON limit_counts(until_ms);
CREATE INDEX IF NOT EXISTS artifacts_version ON artifacts(version_id);
CREATE INDEX IF NOT EXISTS devices_user ON devices(user_id);
`;

type Connection = Database.Database;

/** Brings a database made by an earlier build up to the schema above. */
function migrate(db: Connection): void {
  const deviceColumns = (db.prepare("PRAGMA table_info(devices)").all() as { name: string }[]).map((column) => column.name);
  if (!deviceColumns.includes("refresh_issued_at")) db.exec("ALTER TABLE devices ADD COLUMN refresh_issued_at TEXT");
  const itemColumns = (db.prepare("PRAGMA table_info(items)").all() as { name: string }[]).map((column) => column.name);
  if (!itemColumns.includes("published_title")) {
    db.exec("ALTER TABLE items ADD COLUMN published_title TEXT");
    db.exec("UPDATE items SET published_title = title WHERE status = 'published'");
  }
  if (!itemColumns.includes("changed_revision")) {
    // Nothing says what changed before now, so no device is answered with a delta from earlier.
    db.exec("ALTER TABLE items ADD COLUMN changed_revision INTEGER NOT NULL DEFAULT 0");
    db.exec("ALTER TABLE removals ADD COLUMN revision INTEGER NOT NULL DEFAULT 0");
    db.exec("ALTER TABLE workspace ADD COLUMN delta_floor INTEGER NOT NULL DEFAULT 0");
    db.exec("UPDATE workspace SET delta_floor = revision");
  }
  // Made here rather than with the tables, whose column an older database gains only above.
  db.exec("CREATE INDEX IF NOT EXISTS items_changed_revision ON items(changed_revision)");
  const totals = db.prepare("SELECT COUNT(*) AS count FROM event_totals").get() as { count: number };
  if (totals.count === 0) {
    db.exec("INSERT INTO event_totals (item_id, shows, dwell_ms_total) SELECT item_id, COUNT(*), SUM(dwell_ms) FROM events GROUP BY item_id");
  }
}

/**
 * One connection in this process. A transaction's statements are awaited between one another, so
 * while one is open every statement from outside it waits for its end instead of landing inside it.
 */
class SqliteDatabase implements Db {
  private readonly statements = new Map<string, Database.Statement>();
  private readonly ambient = new AsyncLocalStorage<true>();
  private open = false;
  private waiting: (() => void)[] = [];

  constructor(private readonly connection: Connection) {}

  async all<Row>(sql: string, params: readonly unknown[] = []): Promise<Row[]> {
    await this.turn();
    return this.statement(sql).all(...params) as Row[];
  }

  async get<Row>(sql: string, params: readonly unknown[] = []): Promise<Row | undefined> {
    await this.turn();
    return this.statement(sql).get(...params) as Row | undefined;
  }

  async run(sql: string, params: readonly unknown[] = []): Promise<{ changes: number }> {
    await this.turn();
    return { changes: this.statement(sql).run(...params).changes };
  }

  async transaction<T>(work: () => Promise<T>): Promise<T> {
    if (this.ambient.getStore()) return work();
    await this.turn();
    this.open = true;
    try {
      this.connection.exec("BEGIN IMMEDIATE");
      try {
        const result = await this.ambient.run(true, work);
        this.connection.exec("COMMIT");
        return result;
      } catch (error) {
        this.connection.exec("ROLLBACK");
        throw error;
      }
    } finally {
      this.open = false;
      const woken = this.waiting;
      this.waiting = [];
      for (const wake of woken) wake();
    }
  }

  async close(): Promise<void> {
    this.connection.close();
  }

  private async turn(): Promise<void> {
    if (this.ambient.getStore()) return;
    while (this.open) await new Promise<void>((wake) => this.waiting.push(wake));
  }

  private statement(sql: string): Database.Statement {
    let statement = this.statements.get(sql);
    if (!statement) {
      statement = this.connection.prepare(sql);
      this.statements.set(sql, statement);
    }
    return statement;
  }
}

export function openSqlite(file: string): Db {
  const connection = new Database(file);
  connection.pragma("journal_mode = WAL");
  connection.pragma("foreign_keys = ON");
  connection.pragma("busy_timeout = 5000");
  connection.exec(SCHEMA);
  migrate(connection);
  return new SqliteDatabase(connection);
}
