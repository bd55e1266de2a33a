import { execFileSync, spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { chownSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";

const VERSION = "15";
const BIN = `/usr/lib/postgresql/${VERSION}/bin`;
/** The database server refuses to run as root; a test run as root hands it to this account. */
const UNPRIVILEGED = "nobody";

export interface PostgresCluster {
  /** Address of the cluster's own administrator, for making and dropping test databases. */
  adminUrl: string;
  stop(): Promise<void>;
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const address = probe.address();
      probe.close(() => (typeof address === "object" && address ? resolve(address.port) : reject(new Error("no port was given"))));
    });
  });
}

function processAlive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/**
 * A throwaway PostgreSQL cluster on 127.0.0.1: its own data folder in the temporary folder, a
 * free port, no socket file, and an administrator password made for this run only.
 */
export async function startPostgresCluster(): Promise<PostgresCluster> {
  if (!existsSync(join(BIN, "initdb"))) {
    throw new Error(`PostgreSQL ${VERSION} is not installed (no ${BIN}/initdb); run scripts/bootstrap`);
  }
  const asRoot = process.getuid?.() === 0;
  const folder = mkdtempSync(join(tmpdir(), "orvane-postgres-"));
  const data = join(folder, "data");
  const passwordFile = join(folder, "password");
  const password = randomBytes(18).toString("base64url");
  writeFileSync(passwordFile, password, { mode: 0o600 });
  if (asRoot) {
    const { uid, gid } = accountIds(UNPRIVILEGED);
    chownSync(folder, uid, gid);
    chownSync(passwordFile, uid, gid);
  }
  const run = (tool: string, args: string[]) => {
    const command = asRoot ? ["runuser", "-u", UNPRIVILEGED, "--", join(BIN, tool), ...args] : [join(BIN, tool), ...args];
    const outcome = spawnSync(command[0]!, command.slice(1), { encoding: "utf8", cwd: folder });
    if (outcome.status !== 0) throw new Error(`${tool} failed: ${(outcome.stderr || outcome.stdout).trim()}`);
  };
  try {
    run("initdb", ["-D", data, "-U", "orvane", "--auth=scram-sha-256", `--pwfile=${passwordFile}`, "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"]);
    rmSync(passwordFile);
    const port = await freePort();
    // Durability buys a test nothing; fsync off makes every commit cheap.
    const settings = `-c listen_addresses=127.0.0.1 -c port=${port} -c unix_socket_directories= -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300`;
    run("pg_ctl", ["-D", data, "-o", settings, "-l", join(folder, "log"), "-w", "-t", "60", "start"]);
    const pid = Number(readFileSync(join(data, "postmaster.pid"), "utf8").split("\n")[0]);
    return {
      adminUrl: `postgres://orvane:${encodeURIComponent(password)}@127.0.0.1:${port}/postgres`,
      async stop() {
        // SIGINT is the server's fast shutdown: sessions are ended and the data folder is left clean.
        if (processAlive(pid)) process.kill(pid, "SIGINT");
        while (processAlive(pid)) await delay(20);
        rmSync(folder, { recursive: true, force: true });
      },
    };
  } catch (error) {
    const log = join(folder, "log");
    const said = existsSync(log) ? `\n${readFileSync(log, "utf8").trim().split("\n").slice(-5).join("\n")}` : "";
    rmSync(folder, { recursive: true, force: true });
    throw new Error(`${error instanceof Error ? error.message : String(error)}${said}`);
  }
}

function accountIds(name: string): { uid: number; gid: number } {
  const uid = Number(execFileSync("id", ["-u", name], { encoding: "utf8" }).trim());
  const gid = Number(execFileSync("id", ["-g", name], { encoding: "utf8" }).trim());
  return { uid, gid };
}

