// One API process on SQLite beside two on PostgreSQL 15, all on 127.0.0.1: the gzipped manifest
// of 10,000 items for 200 concurrent reps, then sign-ins per second, spread over the processes.
import { spawn, type ChildProcess } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { request } from "node:http";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { createServerContext } from "../src/app.ts";
import { hashPassword } from "../src/crypto/passwords.ts";
import { newId } from "../src/ids.ts";
import { TEST_POSTGRES_VARIABLE, testDatabase } from "../src/testing.ts";
import { startPostgresCluster } from "../test/postgres-cluster.ts";
import { insertCatalogue } from "./catalogue.ts";
import { PHASE_MS, percentile, run, type PhaseResult } from "./load-generator.ts";

const ITEM_COUNT = 10_000;
const REPS = 200;
/** Processes the reps are split over; each is one thread of its own. */
const GENERATORS = 4;
const SIGN_IN_CLIENTS = 32;
/** Enough accounts that no one of them meets its bound of new devices within a phase. */
const ACCOUNTS = 400;
const PASSWORD = "Bench-Scale-Secret-73";
const THROUGHPUT_GOAL = 1.7;
const MIN_CORES_FOR_VERDICT = 4;

async function seed(dataDir: string, database: string | undefined): Promise<void> {
  const ctx = await createServerContext({ dataDir, database });
  await insertCatalogue(ctx.db, ITEM_COUNT, 1024);
  // One hash for every account: hashing 400 passwords would take longer than the measurement.
  const hash = await hashPassword(PASSWORD);
  const at = new Date().toISOString();
  await ctx.db.transaction(async () => {
    for (let n = 0; n < ACCOUNTS; n += 1) {
      await ctx.db.run(
        "INSERT INTO users (id, email, name, role, password_hash, active, must_change_password, created_at) VALUES (?, ?, ?, 'rep', ?, 1, 0, ?)",
        [newId("usr"), `rep${n}@bench.test`, `Bench Rep ${n}`, hash, at],
      );
    }
  });
  await ctx.derivations.stop();
  await ctx.db.close();
}

async function startServer(dataDir: string, database: string | undefined): Promise<{ child: ChildProcess; port: number }> {
  const args = [fileURLToPath(new URL("serve.ts", import.meta.url)), dataDir, ...(database ? [database] : [])];
  const child = spawn(process.execPath, ["--import", "tsx", ...args], { stdio: ["ignore", "pipe", "inherit"] });
  for await (const line of createInterface({ input: child.stdout! })) {
    const match = /^listening (\d+)$/.exec(line);
    if (match) return { child, port: Number(match[1]) };
  }
  throw new Error("the bench server ended before listening");
}

function signIn(port: number, email: string): Promise<string> {
  const body = JSON.stringify({ email, password: PASSWORD, deviceName: "Bench", platform: "web" });
  return new Promise((resolve, reject) => {
    const outgoing = request({ host: "127.0.0.1", port, path: "/api/auth/login", method: "POST", headers: { "content-type": "application/json" } }, (response) => {
      let text = "";
      response.on("data", (chunk: Buffer) => (text += chunk.toString()));
      response.on("end", () => (response.statusCode === 200 ? resolve((JSON.parse(text) as { accessToken: string }).accessToken) : reject(new Error(text))));
    });
    outgoing.on("error", reject);
    outgoing.end(body);
  });
}

/**
 * The reps are split over generator processes, so the generator is never what limits the figures;
 * each generator's reps stay with one server, as a balancer's sticky connections would keep them.
 */
async function readManifests(ports: readonly number[], token: string): Promise<PhaseResult> {
  const share = REPS / GENERATORS;
  const results = await Promise.all(
    Array.from({ length: GENERATORS }, async (_, generator) => {
      const child = spawn(
        process.execPath,
        ["--import", "tsx", fileURLToPath(new URL("manifest-readers.ts", import.meta.url)), String(ports[generator % ports.length]), String(share), String(generator * share)],
        { stdio: ["ignore", "pipe", "inherit"], env: { ...process.env, BENCH_TOKEN: token } },
      );
      const lines = createInterface({ input: child.stdout! })[Symbol.asyncIterator]();
      const first = await lines.next();
      if (first.done || first.value !== "reading") throw new Error("a manifest generator ended before reading");
      const figures = await lines.next();
      if (figures.done) throw new Error("a manifest generator ended without its figures");
      return JSON.parse(figures.value) as Omit<PhaseResult, "statuses"> & { statuses: [number, number][] };
    }),
  );
  const latencies = results.flatMap((result) => result.latencies).sort((a, b) => a - b);
  const statuses = new Map<number, number>();
  for (const result of results) for (const [status, count] of result.statuses) statuses.set(status, (statuses.get(status) ?? 0) + count);
  return {
    requests: latencies.length,
    perSecond: latencies.length / (PHASE_MS / 1000),
    p50: percentile(latencies, 0.5),
    p99: percentile(latencies, 0.99),
    statuses,
    bytes: results.reduce((sum, result) => sum + result.bytes, 0),
    latencies,
  };
}

/** Sign-ins come from addresses of their own too, so the per-address bounds are not what is measured. */
async function measure(ports: readonly number[]): Promise<{ manifest: PhaseResult; signIns: PhaseResult }> {
  const token = await signIn(ports[0]!, "rep0@bench.test");
  const manifest = await readManifests(ports, token);
  let next = 1;
  const signIns = await run(ports[0]!, SIGN_IN_CLIENTS, (worker) => ({
    port: ports[worker % ports.length],
    localAddress: repAddress(worker),
    path: "/api/auth/login",
    method: "POST",
    body: () => JSON.stringify({ email: `rep${next++ % ACCOUNTS}@bench.test`, password: PASSWORD, deviceName: "Bench", platform: "web" }),
  }));
  return { manifest, signIns };
}

function repAddress(worker: number): string {
  return `127.0.${1 + Math.floor(worker / 250)}.${1 + (worker % 250)}`;
}

function line(name: string, result: PhaseResult): string {
  const statuses = [...result.statuses].map(([status, count]) => `${status}×${count}`).join(" ");
  return `  ${name.padEnd(40)} ${result.perSecond.toFixed(0).padStart(6)} req/s  p50 ${result.p50.toFixed(1).padStart(7)} ms  p99 ${result.p99.toFixed(1).padStart(7)} ms  [${statuses}]`;
}

const folder = mkdtempSync(join(tmpdir(), "orvane-scale-bench-"));
const children: ChildProcess[] = [];
const cluster = await startPostgresCluster();
try {
  process.env[TEST_POSTGRES_VARIABLE] = cluster.adminUrl;
  const database = (await testDatabase())!;

  await seed(join(folder, "single"), undefined);
  const single = await startServer(join(folder, "single"), undefined);
  children.push(single.child);
  const alone = await measure([single.port]);
  single.child.kill("SIGTERM");

  await seed(join(folder, "first"), database.url);
  // Both processes sign with the same keys, so a token from one holds on the other.
  mkdirSync(join(folder, "second"), { mode: 0o700 });
  copyFileSync(join(folder, "first", "secrets.json"), join(folder, "second", "secrets.json"));
  const pair = [await startServer(join(folder, "first"), database.url), await startServer(join(folder, "second"), database.url)];
  children.push(...pair.map((server) => server.child));
  const together = await measure(pair.map((server) => server.port));

  const cores = availableParallelism();
  const ratio = together.manifest.perSecond / alone.manifest.perSecond;
  console.log(`server scale: load average ${loadavg().map((value) => value.toFixed(1)).join(" ")} on ${cores} cores`);
  console.log(`server scale: gzipped manifest of ${ITEM_COUNT} items for ${REPS} concurrent reps, then ${SIGN_IN_CLIENTS} clients signing in, ${PHASE_MS / 1000} s each`);
  console.log(line("manifest, one process on SQLite", alone.manifest));
  console.log(line("manifest, two processes on PostgreSQL", together.manifest));
  console.log(line("sign-ins, one process on SQLite", alone.signIns));
  console.log(line("sign-ins, two processes on PostgreSQL", together.signIns));
  const figures = `two processes serve ${ratio.toFixed(2)}× the manifest throughput (goal at least ${THROUGHPUT_GOAL}×), p99 ${together.manifest.p99.toFixed(0)} ms against ${alone.manifest.p99.toFixed(0)} ms (goal no worse)`;
  if (cores < MIN_CORES_FOR_VERDICT) console.log(`  ${figures}; no verdict on fewer than ${MIN_CORES_FOR_VERDICT} cores`);
  else {
    const met = ratio >= THROUGHPUT_GOAL && together.manifest.p99 <= alone.manifest.p99;
    console.log(`  ${figures}: ${met ? "goal met" : "goal missed"}`);
  }
} finally {
  for (const child of children) child.kill("SIGTERM");
  await Promise.all(children.map((child) => (child.exitCode !== null || child.signalCode !== null ? null : new Promise((resolve) => child.once("exit", resolve)))));
  await cluster.stop();
  rmSync(folder, { recursive: true, force: true });
}
