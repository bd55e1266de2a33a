import { execFile, spawnSync } from "node:child_process";

const known = new Map<string, boolean>();

/** Whether an external program can be started; derived files are skipped, never failed, without it. */
export function hasTool(name: "ffmpeg" | "ffprobe" | "pdfinfo" | "soffice" | "bwrap"): boolean {
  let found = known.get(name);
  if (found === undefined) {
    const flag = { pdfinfo: "-v", soffice: "--version", bwrap: "--version", ffmpeg: "-version", ffprobe: "-version" }[name];
    const probe = spawnSync(name, [flag], { stdio: "ignore" });
    found = probe.error === undefined;
    known.set(name, found);
  }
  return found;
}

export interface ToolLimits {
  timeoutMs?: number;
  signal?: AbortSignal;
}

/** Runs a tool with arguments as a list (never through a shell) and answers its standard output. */
export function runTool(name: string, args: string[], { timeoutMs = 120_000, signal }: ToolLimits = {}): Promise<string> {
  return new Promise((resolve, reject) => {
    execFile(name, args, { timeout: timeoutMs, maxBuffer: 8 * 1024 * 1024, signal }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${name} failed: ${stderr.trim().split("\n").pop() || error.message}`));
      else resolve(stdout);
    });
  });
}
