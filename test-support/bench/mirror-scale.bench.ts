import { execFile } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import Database from "better-sqlite3";
import type { CatalogManifest, DownloadGrant } from "@orvane/shared";
import { libraryServerUrl } from "../../app/build-settings.ts";
import { startDesktopSession } from "../desktop-session.ts";
import { startShellDriver } from "../shell-driver.ts";
import { killApp, signIn } from "../faults/app-process.ts";
import { startFaultProxy, type FaultProxy } from "../faults/fault-proxy.ts";
import { startLibraryServer } from "../faults/library-server.ts";
import { appDataFolder, wantedFiles } from "../faults/mirror-check.ts";

// The first mirror of a library of small items, the size of a rep's at a large company, from the
// sync's first request for the manifest to the last file recorded, against curl fetching the same
// files three at once followed by openssl hashing them, at 1,000 and at 20,000 items. What the
// app does per file must not grow with the library: the time per file at 20,000 is held to the
// time per file at 1,000.

const SIZES = [1_000, 20_000] as const;
const PARALLEL = 3;
/** Grants asked for at once while the baseline's addresses are gathered. */
const GRANTS_AT_ONCE = 50;
const RATIO_GOAL = 1.3;
const PER_FILE_GOAL = 1.2;

const run = promisify(execFile);

async function allRecorded(dataHome: string, manifest: CatalogManifest, deadlineMs: number): Promise<number> {
  const wanted = wantedFiles(manifest);
  const db = new Database(join(appDataFolder(dataHome), "presenter.db"), { readonly: true, fileMustExist: true });
  try {
    const count = db.prepare("SELECT count(*) FROM blobs").pluck();
    const until = performance.now() + deadlineMs;
    while (performance.now() < until) {
      if ((count.get() as number) >= wanted.length) return performance.now();
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    throw new Error("timed out waiting for every item mirrored");
  } finally {
    db.close();
  }
}

async function appMirror(proxy: FaultProxy, manifest: CatalogManifest): Promise<number> {
  const session = await startDesktopSession();
  try {
    const shell = await startShellDriver(session);
    try {
      const syncStarted = proxy.nextRequest("/api/sync/manifest");
      await signIn(shell.driver);
      const started = await syncStarted;
      return (await allRecorded(session.dataHome, manifest, 1_800_000)) - started;
    } finally {
      await killApp(session);
      await shell.stop().catch(() => undefined);
    }
  } finally {
    await session.stop();
  }
}

async function baseline(urls: string[]): Promise<number> {
  const folder = mkdtempSync(join(tmpdir(), "orvane-bench-curl-"));
  try {
    const config = urls.map((url, index) => `url = "${url}"\noutput = "${join(folder, `${index}.bin`)}"\n`).join("");
    writeFileSync(join(folder, "urls.txt"), config);
    const started = performance.now();
    await run("curl", ["--silent", "--fail", "--parallel", "--parallel-max", String(PARALLEL), "--config", join(folder, "urls.txt")]);
    // Through find and xargs: twenty thousand names do not fit on one command line.
    await run("sh", ["-c", `find "${folder}" -name '*.bin' -print0 | xargs -0 openssl dgst -sha256 > /dev/null`]);
    return performance.now() - started;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

interface Measured {
  items: number;
  appMs: number;
  curlMs: number;
}

async function measure(items: number): Promise<Measured> {
  const port = Number(new URL(libraryServerUrl).port || 80);
  const server = await startLibraryServer({ generated: items, sizes: [1_500, 4_000] }, `http://127.0.0.1:${port}`);
  const proxy = await startFaultProxy(port, () => server.port);
  try {
    const manifest = await server.manifest();
    const artifacts = manifest.items.map((item) => item.presentationArtifactId!);
    const urls: string[] = [];
    for (let start = 0; start < artifacts.length; start += GRANTS_AT_ONCE) {
      const batch = artifacts.slice(start, start + GRANTS_AT_ONCE);
      const grants = await Promise.all(batch.map((id) => server.api<DownloadGrant>(`/api/artifacts/${id}/download`)));
      urls.push(...grants.map((grant) => libraryServerUrl + new URL(grant.url).pathname + new URL(grant.url).search));
    }
    // The server and the relay serve their first files slower than any after: neither side gets them.
    await baseline(urls.slice(0, 100));
    const curlMs = await baseline(urls);
    const appMs = await appMirror(proxy, manifest);
    return { items, appMs, curlMs };
  } finally {
    await proxy.close();
    await server.close();
  }
}

const seconds = (ms: number) => (ms / 1000).toFixed(2);
const perFile = (measured: Measured) => measured.appMs / measured.items;

const [small, large] = [await measure(SIZES[0]), await measure(SIZES[1])];
for (const measured of [small, large]) {
  console.log(
    `mirror scale: ${measured.items} small items, app ${seconds(measured.appMs)} s (${perFile(measured).toFixed(2)} ms per file) ` +
      `vs curl --parallel ${PARALLEL} + openssl dgst ${seconds(measured.curlMs)} s: ratio ${(measured.appMs / measured.curlMs).toFixed(2)}` +
      (measured === large ? ` (goal at most ${RATIO_GOAL})` : ""),
  );
}
console.log(
  `mirror scale: time per file at ${large.items} vs at ${small.items}: ratio ${(perFile(large) / perFile(small)).toFixed(2)} (goal at most ${PER_FILE_GOAL})`,
);
