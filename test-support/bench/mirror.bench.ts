import type { CatalogManifest } from "@orvane/shared";
import { libraryServerUrl } from "../../app/build-settings.ts";
import { startDesktopSession, waitFor } from "../desktop-session.ts";
import { startShellDriver } from "../shell-driver.ts";
import { appPids, killApp, signIn } from "../faults/app-process.ts";
import { startFaultProxy, type FaultProxy } from "../faults/fault-proxy.ts";
import { startLibraryServer } from "../faults/library-server.ts";
import { allRecorded } from "./all-recorded.ts";
import { curlAndHash } from "./curl-baseline.ts";
import { downloadGrants } from "./download-grants.ts";
import { median } from "./median.ts";
import { peakResidentMiB, withDescendants } from "./processes.ts";

// The app's first full mirror of the demo library plus 200 generated files, from the sync's
// first request for the manifest (right after signing in) to the last file recorded, against curl
// fetching the same files at the same parallelism (three at once) followed by openssl hashing
// each. Both go through the same relay. After a first fetch that warms the server, the two take
// turns for a few rounds and the medians are compared: on a shared machine a single run of either
// moves by a fifth from one minute to the next.

const GENERATED = 200;
const PARALLEL = 3;
const ROUNDS = 3;
const GOAL = 1.1;

interface AppMirror {
  ms: number;
  residentMiB: number;
}

/** One first mirror by the app in a desktop of its own, so that it starts from an empty laptop. */
async function appMirror(proxy: FaultProxy, manifest: CatalogManifest): Promise<AppMirror> {
  const session = await startDesktopSession();
  try {
    const shell = await startShellDriver(session);
    try {
      await waitFor("the sign-in form", () => shell.driver.executeScript<boolean>("return !!document.getElementById('login-email')").then((found) => found || undefined), 60_000);
      const syncStarted = proxy.nextRequest("/api/sync/manifest");
      await signIn(shell.driver);
      const started = await syncStarted;
      const ms = (await allRecorded(session.dataHome, manifest, 600_000)) - started;
      // Each process's own peak, summed: an upper bound of what the app held at once.
      const residentMiB = withDescendants(appPids(session)).reduce((sum, pid) => sum + peakResidentMiB(pid), 0);
      return { ms, residentMiB };
    } finally {
      await killApp(session);
      await shell.stop().catch(() => undefined);
    }
  } finally {
    await session.stop();
  }
}

const seconds = (ms: number) => (ms / 1000).toFixed(2);

async function main(): Promise<void> {
  const port = Number(new URL(libraryServerUrl).port || 80);
  // Pictures, so that the measure is the mirror and not the app drawing covers of random bytes.
  const server = await startLibraryServer({ generated: GENERATED, demo: true, kind: "image" }, `http://127.0.0.1:${port}`);
  const proxy = await startFaultProxy(port, () => server.port);
  try {
    const manifest = await server.manifest();
    const { grants, urls } = await downloadGrants(server, manifest);
    const bytes = grants.reduce((sum, grant) => sum + grant.sizeBytes, 0);

    // The server and the relay serve their first files slower than any after: neither side gets them.
    await curlAndHash(urls, PARALLEL);
    const curlRuns: number[] = [];
    const appRuns: AppMirror[] = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      curlRuns.push(await curlAndHash(urls, PARALLEL));
      appRuns.push(await appMirror(proxy, manifest));
    }
    const appMs = median(appRuns.map((run) => run.ms));
    const curlMs = median(curlRuns);
    const residentMiB = Math.max(...appRuns.map((run) => run.residentMiB));
    console.log(
      `mirror: ${manifest.items.length} files (${(bytes / 1e6).toFixed(1)} MB), median of ${ROUNDS} rounds, app ${seconds(appMs)} s vs curl --parallel ${PARALLEL} + openssl dgst ${seconds(curlMs)} s: ` +
        `ratio ${(appMs / curlMs).toFixed(2)} (goal at most ${GOAL}); rounds app/curl ${appRuns.map((run, index) => `${seconds(run.ms)}/${seconds(curlRuns[index]!)}`).join(", ")} s; ` +
        `peak resident memory of the app's processes ${residentMiB.toFixed(0)} MiB`,
    );
  } finally {
    await proxy.close();
    await server.close();
  }
}

await main();
