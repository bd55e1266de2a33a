import type { CatalogManifest } from "@orvane/shared";
import { libraryServerUrl } from "../../app/build-settings.ts";
import { startDesktopSession } from "../desktop-session.ts";
import { startShellDriver } from "../shell-driver.ts";
import { killApp, signIn } from "../faults/app-process.ts";
import { startFaultProxy, type FaultProxy } from "../faults/fault-proxy.ts";
import { startLibraryServer } from "../faults/library-server.ts";
import { allRecorded } from "./all-recorded.ts";
import { curlAndHash } from "./curl-baseline.ts";
import { downloadGrants } from "./download-grants.ts";

// The first mirror of a library of small items, the size of a rep's at a large company, from the
// sync's first request for the manifest to the last file recorded, against curl fetching the same
// files three at once followed by openssl hashing them, at 1,000 and at 20,000 items. What the
// app does per file must not grow with the library: the time per file at 20,000 is held to the
// time per file at 1,000.

const SIZES = [1_000, 20_000] as const;
const PARALLEL = 3;
const RATIO_GOAL = 1.3;
const PER_FILE_GOAL = 1.2;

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
    const { urls } = await downloadGrants(server, manifest);
    // The server and the relay serve their first files slower than any after: neither side gets them.
    await curlAndHash(urls.slice(0, 100), PARALLEL);
    const curlMs = await curlAndHash(urls, PARALLEL);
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
