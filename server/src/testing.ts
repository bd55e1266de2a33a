import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { UserRole } from "@orvane/shared";
import { CreateBucketCommand, S3Client } from "@aws-sdk/client-s3";
import type { FastifyInstance } from "fastify";
import pg from "pg";
import { buildApp, type LibraryServerOptions } from "./app.ts";
import { PRODUCTION_LIMITS, type ConnectionLimits } from "./connection-limits.ts";
import type { ServerContext } from "./context.ts";
import { generatePassword } from "./crypto/passwords.ts";
import { seedDemoCatalogue } from "./demo/workspace.ts";
import { createAccount, setActive } from "./services/accounts.ts";
import { startDerivationWorker } from "./services/derivation-worker.ts";
import { Derivations } from "./services/derive.ts";
import type { S3Location } from "./services/s3-object-store.ts";

export interface TestAccountRequest {
  role: UserRole;
  email?: string;
  name?: string;
  password?: string;
  mustChangePassword?: boolean;
  active?: boolean;
}

export interface TestAccount {
  id: string;
  email: string;
  name: string;
  role: UserRole;
  password: string;
}

export interface TestServerOptions {
  /** Accounts by a key of your choice; one account of each role when left out. */
  accounts?: Record<string, TestAccountRequest>;
  allowedOrigins?: LibraryServerOptions["allowedOrigins"];
  /** Also fill the catalogue with the demo workspace's items (made with ffmpeg; takes seconds). */
  demoCatalogue?: boolean;
  now?: LibraryServerOptions["now"];
  publicUrl?: string;
  /** Shorter timeouts or a lower connection cap than a deployment's. */
  limits?: Partial<ConnectionLimits>;
  trustedProxies?: LibraryServerOptions["trustedProxies"];
}

export interface TestServer {
  baseUrl: string;
  accounts: Record<string, TestAccount>;
  dataDir: string;
  ctx: ServerContext;
  /** For `inject`, where a test needs a client address other than 127.0.0.1. */
  app: FastifyInstance;
  close(): Promise<void>;
}

export const DEFAULT_TEST_ACCOUNTS: Record<string, TestAccountRequest> = {
  superAdmin: { role: "super_admin", name: "Sam Owner" },
  admin: { role: "admin", name: "Alex Admin" },
  operator: { role: "operator", name: "Olive Operator" },
  rep: { role: "rep", name: "Riley Rep" },
};

/** Set to an S3-compatible server's address, every test server keeps its files in a bucket there. */
export const TEST_S3_ENDPOINT_VARIABLE = "ORVANE_TEST_S3_ENDPOINT";

/**
 * Where a test server keeps its files: its data folder, or a fresh bucket of its own on the
 * S3-compatible server the suite runs against, so no two servers see each other's objects.
 */
export async function testObjectStore(): Promise<S3Location | undefined> {
  const endpoint = process.env[TEST_S3_ENDPOINT_VARIABLE];
  if (!endpoint) return undefined;
  const location: S3Location = { bucket: `test-${randomBytes(8).toString("hex")}`, endpoint, region: "us-east-1" };
  const client = new S3Client({ region: location.region, endpoint, forcePathStyle: true });
  try {
    await client.send(new CreateBucketCommand({ Bucket: location.bucket }));
  } finally {
    client.destroy();
  }
  return location;
}

/** Set to a PostgreSQL administrator's address, every test server keeps its data in a database of its own there. */
export const TEST_POSTGRES_VARIABLE = "ORVANE_TEST_POSTGRES";

export interface TestDatabase {
  url: string;
  drop(): Promise<void>;
}

/** A fresh, empty database on the cluster the suite runs against, or undefined for the data folder's SQLite file. */
export async function testDatabase(): Promise<TestDatabase | undefined> {
  const adminUrl = process.env[TEST_POSTGRES_VARIABLE];
  if (!adminUrl) return undefined;
  const name = `test_${randomBytes(8).toString("hex")}`;
  const admin = new pg.Client({ connectionString: adminUrl });
  await admin.connect();
  try {
    await admin.query(`CREATE DATABASE ${name}`);
  } finally {
    await admin.end();
  }
  const url = new URL(adminUrl);
  url.pathname = `/${name}`;
  return {
    url: url.toString(),
    async drop() {
      const dropping = new pg.Client({ connectionString: adminUrl });
      await dropping.connect();
      try {
        await dropping.query(`DROP DATABASE IF EXISTS ${name} WITH (FORCE)`);
      } finally {
        await dropping.end();
      }
    },
  };
}

/**
 * Starts a real library server on 127.0.0.1 with an ephemeral port and a temporary data folder
 * that `close` deletes. Passwords are generated unless given, and handed back with the accounts.
 */
export async function startTestServer(options: TestServerOptions = {}): Promise<TestServer> {
  const dataDir = mkdtempSync(join(tmpdir(), "orvane-server-"));
  const database = await testDatabase();
  const forget = async () => {
    rmSync(dataDir, { recursive: true, force: true });
    await database?.drop();
  };
  const { app, ctx } = await buildApp({
    dataDir,
    allowedOrigins: options.allowedOrigins,
    now: options.now,
    publicUrl: options.publicUrl,
    limits: { ...PRODUCTION_LIMITS, ...options.limits },
    trustedProxies: options.trustedProxies,
    objectStore: await testObjectStore(),
    checkAnswers: true,
    database: database?.url,
  }).catch(async (error: unknown) => {
    await forget();
    throw error;
  });
  // On the shared database a worker process does the media work; here it runs beside the server.
  const worker = database ? await startDerivationWorker(ctx.db, database.url, new Derivations(ctx.db, ctx.storage, ctx.now)) : null;
  try {
    const accounts: Record<string, TestAccount> = {};
    for (const [key, wanted] of Object.entries(options.accounts ?? DEFAULT_TEST_ACCOUNTS)) {
      const email = wanted.email ?? `${key.toLowerCase()}@example.test`;
      const name = wanted.name ?? key;
      const password = wanted.password ?? generatePassword({ email, name });
      const row = await createAccount(ctx, { email, name, role: wanted.role, password, mustChangePassword: wanted.mustChangePassword ?? false });
      if (wanted.active === false) await setActive(ctx.db, row.id, false);
      accounts[key] = { id: row.id, email: row.email, name: row.name, role: row.role, password };
    }
    await app.listen({ host: "127.0.0.1", port: 0 });
    const address = app.server.address();
    if (address === null || typeof address === "string") throw new Error("the test server has no TCP address");
    const baseUrl = `http://127.0.0.1:${address.port}`;
    if (options.demoCatalogue) await seedDemoCatalogue(ctx, baseUrl);
    return {
      baseUrl,
      accounts,
      dataDir,
      ctx,
      app,
      async close() {
        await worker?.stop();
        const closing = app.close();
        // A test that leaves an answer unread keeps its connection busy, and a graceful close
        // would wait on it for ever; a test server has nobody to be graceful to.
        app.server.closeAllConnections();
        await closing;
        await forget();
      },
    };
  } catch (error) {
    await worker?.stop();
    await app.close();
    await forget();
    throw error;
  }
}
