import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import pg from "pg";
import { afterAll, describe, expect, it } from "vitest";
import type { Db } from "../src/database/database.ts";
import { numberPlaceholders, openPostgres } from "../src/database/postgres.ts";
import { MIGRATIONS } from "../src/database/postgres-migrations.ts";
import { openSqlite } from "../src/database/sqlite.ts";
import { ensureWorkspace } from "../src/services/catalog-store.ts";
import { testDatabase, type TestDatabase } from "../src/testing.ts";

const folder = mkdtempSync(join(tmpdir(), "orvane-db-"));
const dropped: TestDatabase[] = [];
afterAll(async () => {
  rmSync(folder, { recursive: true, force: true });
  for (const database of dropped) await database.drop();
});

/** This run's database: PostgreSQL when the suite runs on it, else a SQLite file. */
async function openFresh(): Promise<Db> {
  const database = await testDatabase();
  if (!database) return openSqlite(join(folder, `${Math.random().toString(36).slice(2)}.db`));
  dropped.push(database);
  return openPostgres(database.url);
}

describe("transactions", () => {
  it("keep a statement made outside them out, so a rollback cannot take it along", async () => {
    const db = await openFresh();
    let inside!: () => void;
    const holding = new Promise<void>((resolve) => (inside = resolve));
    let release!: () => void;
    const released = new Promise<void>((resolve) => (release = resolve));
    const failed = db
      .transaction(async () => {
        await db.run("INSERT INTO facet_values (facet, value, created_at) VALUES ('regions', 'inside', 'x')");
        inside();
        await released;
        throw new Error("rolled back");
      })
      .catch((error: Error) => error.message);
    await holding;
    const outside = db.run("INSERT INTO facet_values (facet, value, created_at) VALUES ('regions', 'outside', 'x')");
    release();
    await outside;
    expect(await failed).toBe("rolled back");
    expect(await db.all("SELECT value FROM facet_values")).toEqual([{ value: "outside" }]);
    await db.close();
  });
});

describe("placeholders for PostgreSQL", () => {
  it.each([
    ["SELECT * FROM items WHERE id = ? AND kind = ?", "SELECT * FROM items WHERE id = $1 AND kind = $2"],
    ["SELECT '?' AS mark, id FROM items WHERE id = ?", "SELECT '?' AS mark, id FROM items WHERE id = $1"],
    ['SELECT id AS "who?" FROM items WHERE title LIKE ? ESCAPE \'\\\'', 'SELECT id AS "who?" FROM items WHERE title LIKE $1 ESCAPE \'\\\''],
    ["SELECT 'it''s ?' FROM items WHERE id = ?", "SELECT 'it''s ?' FROM items WHERE id = $1"],
  ])("%s", (sql, numbered) => expect(numberPlaceholders(sql)).toBe(numbered));
});

describe.runIf(process.env.ORVANE_TEST_POSTGRES)("the PostgreSQL schema", () => {
  it("is made once when two processes start on an empty database together, with one workspace", async () => {
    const database = (await testDatabase())!;
    dropped.push(database);
    const [first, second] = await Promise.all([openPostgres(database.url), openPostgres(database.url)]);
    await Promise.all([ensureWorkspace(first, "wsp_first"), ensureWorkspace(second, "wsp_second")]);
    expect(await first.all("SELECT version FROM schema_migrations ORDER BY version")).toEqual(MIGRATIONS.map(({ version }) => ({ version })));
    expect(await second.all("SELECT COUNT(*) AS count FROM workspace")).toEqual([{ count: 1 }]);
    await Promise.all([first.close(), second.close()]);
  });

  it("refuses a database a newer server has upgraded", async () => {
    const database = (await testDatabase())!;
    dropped.push(database);
    await (await openPostgres(database.url)).close();
    const client = new pg.Client({ connectionString: database.url });
    await client.connect();
    await client.query("INSERT INTO schema_migrations (version) VALUES (999)");
    await client.end();
    await expect(openPostgres(database.url)).rejects.toThrow(
      "the PostgreSQL database could not be opened: the database's schema (version 999) is newer than this server knows; run a server at least as new as the one that upgraded it",
    );
  });
});
