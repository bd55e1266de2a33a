import { spawn, type ChildProcess } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createServerContext } from "../src/app.ts";
import type { Db } from "../src/database/database.ts";
import { openPostgres } from "../src/database/postgres.ts";
import { createAccount } from "../src/services/accounts.ts";
import { hasTool } from "../src/services/tools.ts";
import { TEST_POSTGRES_VARIABLE, testDatabase, testObjectStore, type TestDatabase } from "../src/testing.ts";
import { odp, odpPages } from "./office-files.ts";
import { call, createItemWithFile, signIn } from "./support.ts";

const SOURCE = fileURLToPath(new URL("../src/", import.meta.url));
const PASSWORD = "Two-Nodes-Secret-48";
const ODP = "application/vnd.oasis.opendocument.presentation";

interface Node {
  baseUrl: string;
}

/** Starts a command of the server (`server.ts` or `worker.ts`) and resolves once it says the line that shows it is ready. */
async function startProcess(script: string, args: string[], ready: RegExp): Promise<{ child: ChildProcess; said: RegExpExecArray }> {
  const child = spawn(process.execPath, ["--import", "tsx", join(SOURCE, script), ...args], { stdio: ["ignore", "pipe", "inherit"] });
  for await (const line of createInterface({ input: child.stdout! })) {
    const said = ready.exec(line);
    if (said) return { child, said };
  }
  throw new Error(`${script} ended before it was ready`);
}

function ended(child: ChildProcess): Promise<void> {
  return child.exitCode !== null || child.signalCode !== null ? Promise.resolve() : new Promise((resolve) => child.once("exit", () => resolve()));
}

describe.runIf(process.env[TEST_POSTGRES_VARIABLE] && hasTool("soffice") && hasTool("bwrap"))("two API processes and their workers on one database and one store", () => {
  const folder = mkdtempSync(join(tmpdir(), "orvane-two-nodes-"));
  const children: ChildProcess[] = [];
  let database: TestDatabase;
  let db: Db;
  let common: string[];
  let first: Node;
  let second: Node;
  let adminToken: string;

  const startWorker = async (name: string) => {
    const { child } = await startProcess("worker.ts", [...common, "--data-dir", join(folder, name)], /waiting for jobs/);
    children.push(child);
    return child;
  };

  beforeAll(async () => {
    database = (await testDatabase())!;
    const store = (await testObjectStore())!;
    common = ["--database", database.url, "--object-store", `s3://${store.bucket}?endpoint=${store.endpoint}&region=${store.region}`];
    // Every process of one workspace is given the same keys, so tokens and links made by one hold on the others.
    const seeding = await createServerContext({ dataDir: join(folder, "keys"), database: database.url, objectStore: store });
    await createAccount(seeding, { email: "admin@example.test", name: "Alex Admin", role: "admin", password: PASSWORD, mustChangePassword: false });
    await createAccount(seeding, { email: "rep@example.test", name: "Riley Rep", role: "rep", password: PASSWORD, mustChangePassword: false });
    await createAccount(seeding, { email: "guessed@example.test", name: "Guessed At", role: "rep", password: PASSWORD, mustChangePassword: false });
    await seeding.db.close();
    const nodes: Node[] = [];
    for (const name of ["first", "second"]) {
      mkdirSync(join(folder, name), { mode: 0o700 });
      copyFileSync(join(folder, "keys", "secrets.json"), join(folder, name, "secrets.json"));
      const { child, said } = await startProcess("server.ts", [...common, "--data-dir", join(folder, name), "--port", "0"], /listening at (http:\/\/127\.0\.0\.1:\d+)/);
      children.push(child);
      nodes.push({ baseUrl: said[1]! });
    }
    [first, second] = nodes as [Node, Node];
    db = await openPostgres(database.url);
    adminToken = (await signIn(first, { email: "admin@example.test", password: PASSWORD })).accessToken;
  }, 120_000);

  afterAll(async () => {
    for (const child of children) child.kill("SIGTERM");
    await Promise.all(children.map(ended));
    await db?.close();
    await database?.drop();
    rmSync(folder, { recursive: true, force: true });
  });

  it("refreshes on one a sign-in made on the other, and refuses on one a token spent on the other", async () => {
    const rep = await signIn(first, { email: "rep@example.test", password: PASSWORD });
    const onSecond = await call(second, "POST", "/api/auth/refresh", { body: { refreshToken: rep.refreshToken } });
    expect(onSecond.status).toBe(200);
    const onFirst = await call(first, "POST", "/api/auth/refresh", { body: { refreshToken: (onSecond.body as { refreshToken: string }).refreshToken } });
    expect(onFirst.status).toBe(200);
    const reused = await call(second, "POST", "/api/auth/refresh", { body: { refreshToken: rep.refreshToken } });
    expect(reused).toMatchObject({ status: 401, body: { error: "This device has been signed out. Sign in again." } });
    // Reuse signs the device out, for the holder of the newest token too.
    const newest = await call(first, "POST", "/api/auth/refresh", { body: { refreshToken: (onFirst.body as { refreshToken: string }).refreshToken } });
    expect(newest.status).toBe(401);
  });

  it("checks no more of 40 parallel guesses split across both than the limit allows", async () => {
    const answers = await Promise.all(
      Array.from({ length: 40 }, (_, n) =>
        call(n % 2 === 0 ? first : second, "POST", "/api/auth/login", {
          body: { email: "guessed@example.test", password: `Guess-number-${n}`, deviceName: "Guesser", platform: "web" },
        }),
      ),
    );
    expect(answers.filter((answer) => answer.status === 401)).toHaveLength(10);
    expect(answers.filter((answer) => answer.status === 429)).toHaveLength(30);
  });

  it("gives the rep on one what an administrator published through the other, under a new entity tag", async () => {
    const rep = (await signIn(second, { email: "rep@example.test", password: PASSWORD })).accessToken;
    const before = await call(second, "GET", "/api/sync/manifest", { token: rep });
    const deck = await createItemWithFile(first, adminToken, { title: "Harbour pitch", kind: "deck" }, {
      name: "harbour.pdf",
      mime: "application/pdf",
      bytes: Buffer.from("%PDF-1.4\n% one page\n"),
    });
    expect((await call(first, "PATCH", `/api/items/${deck.itemId}`, { token: adminToken, body: { status: "published" } })).status).toBe(200);
    const after = await call(second, "GET", "/api/sync/manifest", { token: rep, headers: { "if-none-match": before.headers.get("etag")! } });
    expect(after.status).toBe(200);
    expect(after.headers.get("etag")).not.toBe(before.headers.get("etag"));
    expect((after.body as { items: { itemId: string }[] }).items.map((item) => item.itemId)).toContain(deck.itemId);
  });

  const renditionsOf = (versionId: string) => db.all("SELECT id FROM artifacts WHERE version_id = ? AND role = 'rendition'", [versionId]);
  const convertedOnce = async (versionId: string) => {
    for (;;) {
      const master = await db.get<{ derivation: string }>("SELECT derivation FROM artifacts WHERE version_id = ? AND role = 'source'", [versionId]);
      if (master?.derivation !== "pending") return master?.derivation;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  };
  const uploadDeck = (title: string) =>
    createItemWithFile(first, adminToken, { title, kind: "deck" }, { name: `${title}.odp`, mime: ODP, bytes: odp(odpPages([{ text: title, linkedImages: [] }])) });

  it("leaves the job of a worker killed mid-conversion to another worker, which finishes it", async () => {
    const doomed = await startWorker("doomed-worker");
    const deck = await uploadDeck("Interrupted");
    const taken = () => db.get("SELECT 1 AS taken FROM graphile_worker.jobs WHERE key = ? AND locked_by IS NOT NULL", [deck.artifactId]);
    while (!(await taken())) await new Promise((resolve) => setTimeout(resolve, 20));
    doomed.kill("SIGKILL");
    await ended(doomed);
    await startWorker("surviving-worker");
    expect(await convertedOnce(deck.versionId)).toBe("done");
    expect(await renditionsOf(deck.versionId)).toHaveLength(1);
  }, 90_000);

  it("converts an uploaded deck exactly once with two workers waiting", async () => {
    await startWorker("second-worker");
    const deck = await uploadDeck("Quarterly");
    expect(await convertedOnce(deck.versionId)).toBe("done");
    const made = await renditionsOf(deck.versionId);
    expect(made).toHaveLength(1);
    // A second run would replace the rendition with one of a new id; once the job has left the queue, none can come.
    while (await db.get("SELECT 1 AS queued FROM graphile_worker.jobs WHERE key = ?", [deck.artifactId])) await new Promise((resolve) => setTimeout(resolve, 20));
    expect(await renditionsOf(deck.versionId)).toEqual(made);
  }, 60_000);
});
