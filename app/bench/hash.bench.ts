// Hashing a master before upload in the browser adapter, and in the desktop app for a file the
// shell's chooser never saw, must hold one slice at a time: the page's sha256OfBlob over a 1 GiB
// file on disk, side by side with `openssl dgst -sha256` of the same file, and the resident memory
// it added while it ran. The desktop app's own path is the shell's (build/shell/bench/hash-bench).
// The goal is read on processor time, which other work on a shared machine does not inflate.
import { spawnSync } from "node:child_process";
import { mkdtempSync, openAsBlob, openSync, rmSync, writeSync, closeSync } from "node:fs";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { Sha256 } from "@orvane/shared";
import { HASH_CHUNK_BYTES, sha256OfBlob } from "../src/platform/file-hash.ts";

const FILE_BYTES = 1024 * 1024 * 1024;
const SCRIPT_SAMPLE_BYTES = 128 * 1024 * 1024;
const RATIO_GOAL = 3;
const MEMORY_GOAL_MIB = 64;
const MiB = 1024 * 1024;

/** Varied bytes, written a mebibyte at a time so making the file holds no more than that. */
function writeFile(path: string, size: number): void {
  const block = new Uint8Array(MiB);
  const fd = openSync(path, "w");
  try {
    for (let written = 0; written < size; written += block.length) {
      for (let i = 0; i < block.length; i += 4) block[i] = (written / MiB + i * 31) & 0xff;
      writeSync(fd, block);
    }
  } finally {
    closeSync(fd);
  }
}

function seconds(since: number): number {
  return (performance.now() - since) / 1000;
}

const dir = mkdtempSync(join(tmpdir(), "orvane-hash-bench-"));
try {
  const path = join(dir, "master.bin");
  writeFile(path, FILE_BYTES);

  // The shell's own clock gives openssl's processor time beside its wall time.
  let started = performance.now();
  const timed = spawnSync("bash", ["-c", 'TIMEFORMAT="%U %S"; time openssl dgst -sha256 "$0"', path], { encoding: "utf8" });
  const nativeSeconds = seconds(started);
  const native = /= ([0-9a-f]{64})/.exec(timed.stdout)?.[1];
  const nativeCpu = (/([\d.]+) ([\d.]+)\s*$/.exec(timed.stderr) ?? []).slice(1).reduce((sum, part) => sum + Number(part), 0);

  const file = await openAsBlob(path);
  const baseline = process.memoryUsage().rss;
  let peak = baseline;
  const cpuBefore = process.cpuUsage();
  started = performance.now();
  const ours = await sha256OfBlob(file, { onProgress: () => (peak = Math.max(peak, process.memoryUsage().rss)) });
  const oursSeconds = seconds(started);
  const cpuSpent = process.cpuUsage(cpuBefore);
  const oursCpu = (cpuSpent.user + cpuSpent.system) / 1e6;
  if (ours !== native) throw new Error(`digests differ: upload path ${ours}, openssl ${native ?? "none"}`);

  // The script hasher over a sample, so the reason for the compiled one stays visible.
  const sample = await openAsBlob(path);
  started = performance.now();
  const script = new Sha256();
  for (let at = 0; at < SCRIPT_SAMPLE_BYTES; at += HASH_CHUNK_BYTES) {
    script.update(new Uint8Array(await sample.slice(at, at + HASH_CHUNK_BYTES).arrayBuffer()));
  }
  script.digestHex();
  const scriptSecondsPerGiB = seconds(started) * (FILE_BYTES / SCRIPT_SAMPLE_BYTES);

  const ratio = oursCpu / nativeCpu;
  const growthMiB = (peak - baseline) / MiB;
  console.log(`hash: load average ${loadavg().map((value) => value.toFixed(1)).join(" ")} on ${availableParallelism()} cores`);
  console.log(
    `hash: 1 GiB through the page's sha256OfBlob ${oursCpu.toFixed(2)} s of processor vs openssl dgst ${nativeCpu.toFixed(2)} s: ` +
      `ratio ${ratio.toFixed(2)} (goal at most ${RATIO_GOAL.toFixed(1)}); ` +
      `wall clock ${oursSeconds.toFixed(2)} s vs ${nativeSeconds.toFixed(2)} s, ratio ${(oursSeconds / nativeSeconds).toFixed(2)}; ` +
      `memory growth ${growthMiB.toFixed(0)} MiB (goal under ${MEMORY_GOAL_MIB} MiB)`,
  );
  console.log(`  script-only Sha256 for comparison: wall-clock ratio ${(scriptSecondsPerGiB / nativeSeconds).toFixed(2)}, from a ${SCRIPT_SAMPLE_BYTES / MiB} MiB sample`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
