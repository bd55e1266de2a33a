import { execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { By, type WebDriver } from "selenium-webdriver";
import { startDesktopSession, waitFor } from "../desktop-session.ts";
import { startShellDriver } from "../shell-driver.ts";
import { APP_DEADLINE_MS, appPids, button, signIn } from "../faults/app-process.ts";
import { ADMINISTRATOR } from "../faults/library-server.ts";
import { withLibrary, type BenchLibrary } from "./bench-library.ts";
import { median } from "./median.ts";
import { peakResidentMiB, resetPeakResident, residentMiB, webProcesses } from "./processes.ts";

const run = promisify(execFile);

// A 1 GiB master chosen in the studio's file field of the desktop app, from the moment the field
// takes it to the upload's first request to the library server, which carries the digest: so
// whatever the desktop platform hashes with is what is measured. Against `openssl dgst -sha256`
// of the same file, from the same warm page cache. The file's kind is one the server refuses at
// that request, so no gigabyte is sent anywhere and the next round can choose it again.

const FILE_BYTES = 1024 * 1024 * 1024;
const ROUNDS = 3;
const GOAL = 1.2;
const MEMORY_GOAL_MIB = 64;
const UPLOAD_REQUEST = "/api/artifacts/upload";
const FIELD = 'input[type=file][aria-label="Upload the master"]';

async function opensslMs(path: string): Promise<number> {
  const started = performance.now();
  await run("openssl", ["dgst", "-sha256", path]);
  return performance.now() - started;
}

async function openEditor(driver: WebDriver): Promise<void> {
  await (await button(driver, "Catalogue")).click();
  await (await button(driver, "Add an item")).click();
  await (await waitFor("the new item's name", () => driver.findElements(By.id("new-item-name")).then((found) => found[0]), APP_DEADLINE_MS)).sendKeys("Harbour master");
  await (await button(driver, "Create and open")).click();
}

const fieldReady = (driver: WebDriver) =>
  waitFor("the file field", () => driver.findElements(By.css(`${FIELD}:not([disabled])`)).then((found) => found[0]), APP_DEADLINE_MS);

async function hashInStudio(master: string, { proxy }: BenchLibrary): Promise<void> {
  const session = await startDesktopSession();
  const shell = await startShellDriver(session);
  try {
    const { driver } = shell;
    await signIn(driver, ADMINISTRATOR);
    await openEditor(driver);

    const ours: number[] = [];
    const openssl: number[] = [];
    let growthMiB = 0;
    for (let round = 0; round < ROUNDS; round += 1) {
      openssl.push(await opensslMs(master));
      const field = await fieldReady(driver);
      const pages = webProcesses(appPids(session));
      pages.forEach(resetPeakResident);
      const before = pages.reduce((sum, pid) => sum + residentMiB(pid), 0);
      const requested = proxy.nextRequest(UPLOAD_REQUEST);
      const started = performance.now();
      await field.sendKeys(master);
      ours.push((await requested) - started);
      growthMiB = Math.max(growthMiB, pages.reduce((sum, pid) => sum + peakResidentMiB(pid), 0) - before);
    }
    const oursMs = median(ours);
    const opensslMedianMs = median(openssl);
    console.log(
      `upload hashing: 1 GiB chosen in the desktop app's studio, to the upload's request with its digest ${(oursMs / 1000).toFixed(2)} s ` +
        `vs openssl dgst -sha256 ${(opensslMedianMs / 1000).toFixed(2)} s: ratio ${(oursMs / opensslMedianMs).toFixed(2)} (goal at most ${GOAL}); ` +
        `web process peak resident growth ${growthMiB.toFixed(0)} MiB (goal under ${MEMORY_GOAL_MIB} MiB)`,
    );
  } finally {
    await shell.stop().catch(() => undefined);
    await session.stop();
  }
}

const folder = mkdtempSync(join(tmpdir(), "orvane-bench-upload-"));
try {
  // Not a kind the studio takes: the digest is all that is wanted of it.
  const master = join(folder, "master.bin");
  await run("openssl", ["rand", "-out", master, String(FILE_BYTES)]);
  await withLibrary({ generated: 0, administrator: true }, (library) => hashInStudio(master, library));
} finally {
  rmSync(folder, { recursive: true, force: true });
}
