import { spawn } from "node:child_process";
import { lstatSync, readlinkSync } from "node:fs";
import { chown, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

/**
 * Bounds for one tool run on a file somebody uploaded. Memory is address space, so a decoder
 * that inflates a small file into gigabytes fails its allocation instead of taking the machine.
 */
export interface CellLimits {
  memoryBytes: number;
  /** Processes and threads together. */
  processes: number;
  cpuSeconds: number;
  wallMs: number;
  /** The largest file the tool may write. */
  fileBytes: number;
}

export type CellOutcome =
  | { ok: true; stdout: string }
  | { ok: false; broke: "wall-clock" | "processor-time" | "crashed" | "failed"; stderr: string };

/** Where the cell's private folder appears inside it. */
export const CELL_FOLDER = "/cell";

/** Unprivileged on the host: a root server runs its cells as nobody, so process limits apply to them. */
const NOBODY = 65534;
const SIGKILL_EXIT = 128 + 9;
const SIGXCPU_EXIT = 128 + 24;
const STDOUT_LIMIT = 8 * 1024 * 1024;

/** What the tools need from the system, read-only: programs, libraries, fonts and the office suite's own settings. */
const SYSTEM_FOLDERS = ["/usr", "/etc/fonts", "/etc/ld.so.cache", "/etc/alternatives", "/etc/libreoffice"];
const TOP_LEVEL_LINKS = ["/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"];

/** Merged-/usr systems link /bin and /lib into /usr; others have real folders, bound like /usr. */
function topLevelArgs(): string[] {
  return TOP_LEVEL_LINKS.flatMap((path) => {
    const info = lstatSync(path, { throwIfNoEntry: false });
    if (!info) return [];
    return info.isSymbolicLink() ? ["--symlink", readlinkSync(path), path] : ["--ro-bind", path, path];
  });
}

let readiness: Promise<string | null> | null = null;

function cellIdentity(): { uid: number; gid: number } | undefined {
  return process.getuid?.() === 0 ? { uid: NOBODY, gid: NOBODY } : undefined;
}

/**
 * A private folder and a way to run tools on what it holds with nothing else in reach: no
 * network, no other file of the server, no other process, and limits on memory, processes and
 * time. Each run is a fresh sandbox (bubblewrap) around the tool, bounded by prlimit inside it.
 */
export class Cell {
  private constructor(
    /** The private folder on the host; inside the cell it is CELL_FOLDER and the only writable place. */
    readonly folder: string,
    private readonly identity: { uid: number; gid: number } | undefined,
  ) {}

  /**
   * Null when cells can be made here, or why not: bubblewrap missing, or the kernel refusing it
   * the namespaces it needs. Asked once, with an empty cell.
   */
  static readiness(): Promise<string | null> {
    readiness ??= (async () => {
      let cell: Cell | null = null;
      try {
        cell = await Cell.open();
        const outcome = await cell.run("true", [], { memoryBytes: 256 * 1024 * 1024, processes: 8, cpuSeconds: 5, wallMs: 30_000, fileBytes: 1024 });
        return outcome.ok ? null : `bubblewrap cannot make a sandbox on it (${outcome.stderr.trim() || "no reason given"})`;
      } catch (error) {
        return (error as NodeJS.ErrnoException).code === "ENOENT" ? "bubblewrap is not installed on it" : `no cell could be made (${String(error)})`;
      } finally {
        await cell?.close();
      }
    })();
    return readiness;
  }

  static async open(): Promise<Cell> {
    const identity = cellIdentity();
    const folder = await mkdtemp(join(tmpdir(), "orvane-cell-"));
    if (identity) await chown(folder, identity.uid, identity.gid);
    return new Cell(folder, identity);
  }

  /**
   * Puts a file in under a name of our choosing: `fill` writes it at the host path given (the
   * stored file itself cannot be reached from inside). Answers its path inside the cell.
   */
  async bring(name: string, fill: (hostPath: string) => Promise<void>): Promise<string> {
    const inside = join(this.folder, name);
    await fill(inside);
    if (this.identity) await chown(inside, this.identity.uid, this.identity.gid);
    return `${CELL_FOLDER}/${name}`;
  }

  hostPath(name: string): string {
    return join(this.folder, name);
  }

  run(tool: string, args: readonly string[], limits: CellLimits, signal?: AbortSignal): Promise<CellOutcome> {
    const bounds = [
      `--as=${limits.memoryBytes}`,
      `--nproc=${limits.processes}`,
      `--cpu=${limits.cpuSeconds}`,
      `--fsize=${limits.fileBytes}`,
      "--core=0",
    ];
    const sandbox = [
      "--unshare-all",
      "--die-with-parent",
      "--new-session",
      "--cap-drop", "ALL",
      "--clearenv",
      "--setenv", "PATH", "/usr/bin:/bin",
      "--setenv", "HOME", `${CELL_FOLDER}/home`,
      "--setenv", "LANG", "C.UTF-8",
      ...SYSTEM_FOLDERS.flatMap((path) => ["--ro-bind-try", path, path]),
      ...topLevelArgs(),
      "--proc", "/proc",
      "--dev", "/dev",
      "--tmpfs", "/tmp",
      "--bind", this.folder, CELL_FOLDER,
      "--chdir", CELL_FOLDER,
      "--", "prlimit", ...bounds, "--", tool, ...args,
    ];
    return new Promise((resolve, reject) => {
      const child = spawn("bwrap", sandbox, { stdio: ["ignore", "pipe", "pipe"], ...this.identity, signal, killSignal: "SIGKILL" });
      const stdout: Buffer[] = [];
      let stdoutBytes = 0;
      let stderr = "";
      let timedOut = false;
      child.stdout.on("data", (chunk: Buffer) => {
        if (stdoutBytes >= STDOUT_LIMIT) return;
        stdout.push(chunk);
        stdoutBytes += chunk.length;
      });
      child.stderr.on("data", (chunk: Buffer) => {
        // Only the end of what a failing tool says is worth keeping.
        stderr = (stderr + chunk.toString("utf8")).slice(-4096);
      });
      const timer = setTimeout(() => {
        timedOut = true;
        child.kill("SIGKILL");
      }, limits.wallMs);
      child.once("error", (error) => {
        clearTimeout(timer);
        reject(error);
      });
      child.once("close", (code) => {
        clearTimeout(timer);
        if (signal?.aborted) reject(signal.reason);
        else if (timedOut) resolve({ ok: false, broke: "wall-clock", stderr });
        else if (code === 0) resolve({ ok: true, stdout: Buffer.concat(stdout).toString("utf8") });
        else if (code === SIGKILL_EXIT || code === SIGXCPU_EXIT) resolve({ ok: false, broke: "processor-time", stderr });
        else if (code !== null && code > 128) resolve({ ok: false, broke: "crashed", stderr });
        else resolve({ ok: false, broke: "failed", stderr });
      });
    });
  }

  close(): Promise<void> {
    return rm(this.folder, { recursive: true, force: true });
  }
}
