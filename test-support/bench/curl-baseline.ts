import { execFile } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

/**
 * What the mirror benchmarks hold the app to: curl fetching every address, `parallel` at a time,
 * then openssl hashing every file. Answers the milliseconds both took together.
 */
export async function curlAndHash(urls: readonly string[], parallel: number): Promise<number> {
  const folder = mkdtempSync(join(tmpdir(), "orvane-bench-curl-"));
  try {
    const config = urls.map((url, index) => `url = "${url}"\noutput = "${join(folder, `${index}.bin`)}"\n`).join("");
    writeFileSync(join(folder, "urls.txt"), config);
    const started = performance.now();
    await run("curl", ["--silent", "--fail", "--parallel", "--parallel-max", String(parallel), "--config", join(folder, "urls.txt")]);
    // Through find and xargs: twenty thousand names do not fit on one command line.
    await run("sh", ["-c", `find "${folder}" -name '*.bin' -print0 | xargs -0 openssl dgst -sha256 > /dev/null`]);
    return performance.now() - started;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
