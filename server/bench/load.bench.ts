// The library server under load, on 127.0.0.1 only: the manifest of 10,000 items for 50
// concurrent reps, full and revalidated (304), beside the same bytes served as a static file by
// the same server; then ranged file reads while 64 clients flood the sign-in.
import { spawn, type ChildProcess } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { createServerContext } from "../src/app.ts";
import { generatePassword } from "../src/crypto/passwords.ts";
import { createAccount } from "../src/services/accounts.ts";
import { PHASE_MS, run, type PhaseResult, type Target } from "./load-generator.ts";
import { insertCatalogue } from "./catalogue.ts";

const ITEM_COUNT = 10_000;
const REPS = 50;
const FLOOD_CLIENTS = 64;
const READERS = 8;
const RANGE_BYTES = 64 * 1024;
const FILE_BYTES = 16 * 1024 * 1024;
const MANIFEST_RATIO_GOAL = 2;
const MANIFEST_P99_GOAL_MS = 250;
const RANGED_P99_GOAL_MS = 100;

async function seed(dataDir: string): Promise<{ email: string; password: string; fileId: string }> {
  const ctx = await createServerContext({ dataDir });
  const fileId = await insertCatalogue(ctx.db, ITEM_COUNT, FILE_BYTES);
  writeFileSync(join(ctx.paths.objects, fileId), randomBytes(FILE_BYTES));
  const email = "rep@bench.test";
  const password = generatePassword({ email });
  await createAccount(ctx, { email, name: "Bench Rep", role: "rep", password, mustChangePassword: false });
  await ctx.derivations.stop();
  await ctx.db.close();
  return { email, password, fileId };
}

async function startServer(dataDir: string): Promise<{ child: ChildProcess; port: number }> {
  const child = spawn(process.execPath, ["--import", "tsx", fileURLToPath(new URL("serve.ts", import.meta.url)), dataDir], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const lines = createInterface({ input: child.stdout! });
  for await (const line of lines) {
    const match = /^listening (\d+)$/.exec(line);
    if (match) return { child, port: Number(match[1]) };
  }
  throw new Error("the bench server ended before listening");
}

/** Starts the flood process and resolves once it floods; `result` is its figures when it ends. */
async function startFlood(port: number): Promise<{ result: Promise<PhaseResult> }> {
  const child = spawn(process.execPath, ["--import", "tsx", fileURLToPath(new URL("flood.ts", import.meta.url)), String(port), String(FLOOD_CLIENTS)], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const lines = createInterface({ input: child.stdout! })[Symbol.asyncIterator]();
  const first = await lines.next();
  if (first.done || first.value !== "flooding") throw new Error("the flood process ended before flooding");
  const result = lines.next().then((line) => {
    if (line.done) throw new Error("the flood process ended without its figures");
    const parsed = JSON.parse(line.value) as Omit<PhaseResult, "statuses"> & { statuses: [number, number][] };
    return { ...parsed, statuses: new Map(parsed.statuses) };
  });
  return { result };
}

function describe(name: string, result: PhaseResult): string {
  const statuses = [...result.statuses].map(([status, count]) => `${status}×${count}`).join(" ");
  return `  ${name.padEnd(34)} ${result.perSecond.toFixed(0).padStart(6)} req/s  p50 ${result.p50.toFixed(1).padStart(7)} ms  p99 ${result.p99.toFixed(1).padStart(7)} ms  [${statuses}]`;
}

async function signIn(port: number, email: string, password: string): Promise<string> {
  const body = JSON.stringify({ email, password, deviceName: "Bench", platform: "web" });
  return new Promise((resolve, reject) => {
    const outgoing = request(
      { host: "127.0.0.1", port, path: "/api/auth/login", method: "POST", headers: { "content-type": "application/json" } },
      (response) => {
        let text = "";
        response.on("data", (chunk: Buffer) => (text += chunk.toString()));
        response.on("end", () => (response.statusCode === 200 ? resolve((JSON.parse(text) as { accessToken: string }).accessToken) : reject(new Error(text))));
      },
    );
    outgoing.on("error", reject);
    outgoing.end(body);
  });
}

async function grantPath(port: number, token: string, artifactId: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const outgoing = request({ host: "127.0.0.1", port, path: `/api/artifacts/${artifactId}/download`, headers: { authorization: `Bearer ${token}` } }, (response) => {
      let text = "";
      response.on("data", (chunk: Buffer) => (text += chunk.toString()));
      response.on("end", () => {
        const { url } = JSON.parse(text) as { url: string };
        resolve(new URL(url).pathname + new URL(url).search);
      });
    });
    outgoing.on("error", reject);
    outgoing.end();
  });
}

const dataDir = mkdtempSync(join(tmpdir(), "orvane-server-bench-"));
let server: ChildProcess | null = null;
try {
  const { email, password, fileId } = await seed(dataDir);
  const started = await startServer(dataDir);
  server = started.child;
  const { port } = started;
  const token = await signIn(port, email, password);
  const authorization = { authorization: `Bearer ${token}` };

  // The static twin: the very bytes of the manifest, from the server's public folder.
  const manifestText = await new Promise<string>((resolve, reject) => {
    const outgoing = request({ host: "127.0.0.1", port, path: "/api/sync/manifest", headers: authorization }, (response) => {
      let text = "";
      response.setEncoding("utf8");
      response.on("data", (chunk: string) => (text += chunk));
      response.on("end", () => resolve(text));
    });
    outgoing.on("error", reject);
    outgoing.end();
  });
  writeFileSync(join(dataDir, "public", "manifest.json"), manifestText);
  const probe = await new Promise<string>((resolve, reject) => {
    const outgoing = request({ host: "127.0.0.1", port, path: "/api/sync/manifest", headers: authorization }, (response) => {
      response.resume();
      response.on("end", () => resolve(String(response.headers.etag)));
    });
    outgoing.on("error", reject);
    outgoing.end();
  });

  const staticFile = await run(port, REPS, () => ({ path: "/public/manifest.json" }));
  const full = await run(port, REPS, () => ({ path: "/api/sync/manifest", headers: authorization }));
  const gzipped = await run(port, REPS, () => ({ path: "/api/sync/manifest", headers: { ...authorization, "accept-encoding": "gzip" } }));
  const notModified = await run(port, REPS, () => ({ path: "/api/sync/manifest", headers: { ...authorization, "if-none-match": probe } }));

  const filePath = await grantPath(port, token, fileId);
  const ranged = (): Target => {
    const start = Math.floor(Math.random() * (FILE_BYTES / RANGE_BYTES - 1)) * RANGE_BYTES;
    return { path: filePath, headers: { range: `bytes=${start}-${start + RANGE_BYTES - 1}` } };
  };
  const quiet = await run(port, READERS, ranged);
  const flood = await startFlood(port);
  const flooded = await run(port, READERS, ranged);
  const flooding = await flood.result;

  const ratio = full.perSecond > 0 ? staticFile.perSecond / full.perSecond : Number.POSITIVE_INFINITY;
  // Figures from a machine busy with other work are slower than the server is; the load says how busy.
  console.log(`server: load average ${loadavg().map((value) => value.toFixed(1)).join(" ")} on ${availableParallelism()} cores`);
  console.log(`server: manifest of ${ITEM_COUNT} items (${(Buffer.byteLength(manifestText) / 1e6).toFixed(1)} MB), ${REPS} concurrent reps, ${PHASE_MS / 1000} s each`);
  console.log(describe("static file, same bytes", staticFile));
  console.log(describe("manifest, full", full));
  console.log(describe("manifest, gzip", gzipped));
  console.log(describe("manifest, 304 Not Modified", notModified));
  console.log(
    `  full manifest: static/manifest throughput ratio ${ratio.toFixed(2)} (goal at most ${MANIFEST_RATIO_GOAL.toFixed(1)}); ` +
      `p99 ${full.p99.toFixed(0)} ms full, ${gzipped.p99.toFixed(0)} ms gzip (goal under ${MANIFEST_P99_GOAL_MS} ms)`,
  );
  console.log(`server: ${RANGE_BYTES / 1024} KiB ranged reads by ${READERS} readers, then during a sign-in flood of ${FLOOD_CLIENTS} clients`);
  console.log(describe("ranged reads, quiet", quiet));
  console.log(describe("ranged reads, during the flood", flooded));
  console.log(describe("sign-in flood", flooding));
  console.log(`  ranged reads during the flood: p99 ${flooded.p99.toFixed(1)} ms (goal under ${RANGED_P99_GOAL_MS} ms)`);
} finally {
  server?.kill("SIGTERM");
  rmSync(dataDir, { recursive: true, force: true });
}
