import { readdirSync, readFileSync, readlinkSync, writeFileSync } from "node:fs";
import { basename } from "node:path";

/** A figure from /proc/{pid}/status in MiB, or 0 for a process that has ended. */
function statusMiB(pid: number, field: "VmHWM" | "VmRSS"): number {
  try {
    const match = new RegExp(`${field}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${pid}/status`, "utf8"));
    return match ? Number(match[1]) / 1024 : 0;
  } catch {
    return 0;
  }
}

export const peakResidentMiB = (pid: number): number => statusMiB(pid, "VmHWM");
export const residentMiB = (pid: number): number => statusMiB(pid, "VmRSS");

/** Starts a process's peak resident figure again from what it holds now. */
export function resetPeakResident(pid: number): void {
  writeFileSync(`/proc/${pid}/clear_refs`, "5");
}

/** The app and every process it started: the web and network processes hold most of its memory. */
export function withDescendants(roots: number[]): number[] {
  const parents = new Map<number, number>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // The parent is the fourth field, after a command name that may itself hold spaces.
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // Ended meanwhile.
    }
  }
  const found = new Set(roots);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (!found.has(pid) && found.has(parent)) {
        found.add(pid);
        grew = true;
      }
    }
  }
  return [...found];
}

/** The web processes among the app's: where the page's memory lives. */
export function webProcesses(roots: number[]): number[] {
  return withDescendants(roots).filter((pid) => {
    try {
      return basename(readlinkSync(`/proc/${pid}/exe`)) === "WebKitWebProcess";
    } catch {
      return false;
    }
  });
}
