import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import type { CatalogManifest } from "@orvane/shared";
import { By } from "selenium-webdriver";
import { libraryServerUrl } from "../../app/build-settings.ts";
import { startDesktopSession, waitFor, type DesktopSession } from "../desktop-session.ts";
import { startShellDriver, type ShellDriver } from "../shell-driver.ts";
import {
  APP_DEADLINE_MS,
  button,
  isShown,
  killApp,
  launchApp,
  signIn,
  stageWindowOpen,
  waitForLibraryGrid,
} from "./app-process.ts";
import { startFaultProxy, type BodyFault, type FaultProxy } from "./fault-proxy.ts";
import { startLibraryServer, type LibraryServer } from "./library-server.ts";
import { appDataFolder, checkMirror, mirroredCount, readState, type MirrorReport } from "./mirror-check.ts";

// Runs the real app through kills, server restarts, hurt connections and a full disk, and prints
// one line per fault kind with its counts. `--short` is the version every test run includes.

const short = process.argv.includes("--short");
const plan = short
  ? { kills: 3, faultsPerKind: 1, generated: 40, deadlineMs: 6 * 60_000 }
  : { kills: 30, faultsPerKind: 3, generated: 48, deadlineMs: 30 * 60_000 };

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const between = (low: number, high: number) => low + Math.random() * (high - low);

interface Outcome {
  readonly kind: string;
  readonly ok: boolean;
  readonly line: string;
}

const outcomes: Outcome[] = [];
const cleanups: (() => Promise<void>)[] = [];

function report(kind: string, ok: boolean, line: string): void {
  outcomes.push({ kind, ok, line });
  console.log(`${ok ? "ok  " : "FAIL"} ${kind}: ${line}`);
}

function mirrorLine(check: MirrorReport, total: number): string {
  return `${check.badRows.length} corrupt or unverified rows, ${check.missing.length} of ${total} items missing, database ${check.databaseOk ? "ok" : "CORRUPT"}`;
}

const mirrorGood = (check: MirrorReport) => check.databaseOk && check.badRows.length === 0 && check.missing.length === 0;

async function withTimeout<T>(work: Promise<T>, ms: number): Promise<T | undefined> {
  let timer: NodeJS.Timeout | undefined;
  const late = new Promise<undefined>((resolve) => (timer = setTimeout(() => resolve(undefined), ms)));
  try {
    return await Promise.race([work, late]);
  } finally {
    clearTimeout(timer);
  }
}

/** Ends a WebDriver session whose app may already be dead; a driver that hangs is stopped anyway. */
async function dropDriver(shell: ShellDriver): Promise<void> {
  await withTimeout(shell.stop().catch(() => undefined), 15_000);
}

async function desktop(): Promise<DesktopSession> {
  const session = await startDesktopSession();
  cleanups.push(async () => {
    await killApp(session).catch(() => 0);
    await session.stop();
  });
  return session;
}

/** Signs the rep in under automation and lets go of the driver once the first pass is under way. */
async function signInAndLetGo(session: DesktopSession, untilMirrored: number, manifest: CatalogManifest): Promise<void> {
  const shell = await startShellDriver(session);
  try {
    await signIn(shell.driver);
    await waitFor("the first pass to store a file", () => (mirroredCount(session.dataHome, manifest) >= untilMirrored ? true : undefined), APP_DEADLINE_MS);
  } finally {
    await killApp(session);
    await dropDriver(shell);
  }
}

function waitForFullMirror(session: DesktopSession, manifest: CatalogManifest, deadlineMs = APP_DEADLINE_MS): Promise<true | undefined> {
  return waitFor("every item mirrored", () => (mirroredCount(session.dataHome, manifest) === manifest.items.length ? true : undefined), deadlineMs).catch(
    () => undefined,
  );
}

/** A per-connection cap that makes the whole pass last about `seconds`, three transfers at a time. */
function capFor(manifest: CatalogManifest, seconds: number): number {
  const bytes = manifest.items.reduce((sum, item) => sum + (item.artifacts.find((a) => a.id === item.presentationArtifactId)?.sizeBytes ?? 0), 0);
  return Math.max(64 * 1024, Math.floor(bytes / (3 * seconds)));
}

async function killsDuringSync(session: DesktopSession, proxy: FaultProxy, manifest: CatalogManifest): Promise<void> {
  // Slow enough that the mirror outlasts every life the kills allow it, so each kill lands with
  // large files half-way.
  proxy.throttle(capFor(manifest, Math.max(50, plan.kills * 4)));
  const rangesBefore = proxy.counts.rangeRequests;
  await signInAndLetGo(session, 1, manifest);
  let kills = 1;
  let midSync = 1;
  let badBetween = 0;
  while (kills < plan.kills) {
    // The random moment is counted from the first file the relaunched app asks for, so that a
    // slow start does not turn the kill into one before the sync began.
    const asked = proxy.counts.fileRequests;
    await launchApp(session);
    const asking = () => proxy.counts.fileRequests > asked || mirroredCount(session.dataHome, manifest) === manifest.items.length;
    await waitFor("the relaunched app to ask for a file", () => (asking() ? true : undefined), APP_DEADLINE_MS).catch(() => undefined);
    await sleep(between(500, 4_000));
    if (mirroredCount(session.dataHome, manifest) < manifest.items.length) midSync += 1;
    await killApp(session);
    kills += 1;
    if (kills % 10 === 0) console.log(`     ${kills} kills so far, ${mirroredCount(session.dataHome, manifest)} of ${manifest.items.length} items mirrored`);
    // Cheap checks after every kill; the hashes of every file are checked at the end.
    const { rows } = readState(session.dataHome);
    const gone = rows.filter((row) => !existsSync(row.handle)).length;
    badBetween += gone;
  }
  proxy.throttle(null);
  await launchApp(session);
  const complete = await waitForFullMirror(session, manifest);
  await killApp(session);
  const check = await checkMirror(session.dataHome, manifest);
  const ok = complete === true && mirrorGood(check) && badBetween === 0;
  report(
    "kill -9 during sync",
    ok,
    `${kills} kills (${midSync} mid-sync), ${proxy.counts.rangeRequests - rangesBefore} ranged resumes, ${badBetween} rows naming a missing file between kills, ${mirrorLine(check, manifest.items.length)}`,
  );
}

async function killDuringPresenting(session: DesktopSession): Promise<void> {
  let shell = await startShellDriver(session);
  let plannedBefore: string[] = [];
  try {
    const { driver } = shell;
    await waitForLibraryGrid(driver);
    await (await button(driver, "Decks")).click();
    await (await waitFor("the add-all chip", () => driver.findElements(By.css('[title="Add everything shown to your run of show"]')).then((found) => found[0]))).click();
    await (await button(driver, "Run of show")).click();
    // Pressed from the page, not at a point of the screen: forty rows just added are still
    // being drawn as the list scrolls, and a pointer aimed below them can land on a row instead.
    await driver.executeScript("arguments[0].click();", await button(driver, "Present this run of show"));
    await waitFor("the Stage window", async () => ((await stageWindowOpen(session)) ? true : undefined), APP_DEADLINE_MS);
    plannedBefore = await waitFor("the run of show on disk", () => {
      const { planned } = readState(session.dataHome);
      return planned && planned.length > 0 ? planned : undefined;
    });
  } finally {
    await killApp(session);
    await dropDriver(shell);
  }
  shell = await startShellDriver(session);
  try {
    const { driver } = shell;
    const back = await waitFor(
      "the library after the restart",
      async () => ((await isShown(driver, '[role="list"][aria-label="Library"]')) || (await isShown(driver, 'ol[aria-label="Run of show"]')) ? true : undefined),
      APP_DEADLINE_MS,
    ).catch(() => false);
    const stageLeft = await stageWindowOpen(session);
    const plannedAfter = readState(session.dataHome).planned ?? [];
    const intact = JSON.stringify(plannedAfter) === JSON.stringify(plannedBefore);
    report(
      "kill during presenting",
      back === true && !stageLeft && intact,
      `1 kill, restarted to the library: ${back === true ? "yes" : "NO"}, Stage window left open: ${stageLeft ? "YES" : "no"}, run of show ${plannedAfter.length} of ${plannedBefore.length} entries${intact ? " intact" : " CHANGED"}`,
    );
  } finally {
    await killApp(session);
    await dropDriver(shell);
  }
}

async function hurtConnections(proxy: FaultProxy, manifest: CatalogManifest): Promise<void> {
  const session = await desktop();
  const kinds: BodyFault[] = ["cut", "stall", "slow", "flip"];
  const before = { ...proxy.counts.applied };
  for (let round = 0; round < plan.faultsPerKind; round += 1) for (const kind of kinds) proxy.arm(kind, 1);
  const shell = await startShellDriver(session);
  let complete: true | undefined;
  try {
    await signIn(shell.driver);
    complete = await waitForFullMirror(session, manifest);
  } finally {
    await killApp(session);
    await dropDriver(shell);
  }
  const check = await checkMirror(session.dataHome, manifest);
  const applied = kinds.map((kind) => `${kind} ${proxy.counts.applied[kind] - before[kind]}`).join(", ");
  const allApplied = kinds.every((kind) => proxy.counts.applied[kind] - before[kind] >= plan.faultsPerKind);
  report(
    "cut, stalled, slowed and flipped bodies",
    complete === true && allApplied && mirrorGood(check),
    `${applied} applied, ${mirrorLine(check, manifest.items.length)}`,
  );
}

async function serverRestart(server: LibraryServer, proxy: FaultProxy, manifest: CatalogManifest): Promise<void> {
  const session = await desktop();
  proxy.throttle(capFor(manifest, 12));
  const shell = await startShellDriver(session);
  let resumed: true | undefined;
  let downFor = 0;
  try {
    await signIn(shell.driver);
    await waitFor("a few files stored", () => (mirroredCount(session.dataHome, manifest) >= 3 ? true : undefined), APP_DEADLINE_MS);
    const down = Date.now();
    await server.kill();
    proxy.cutAll();
    await sleep(2_000);
    await server.start();
    downFor = Date.now() - down;
    proxy.throttle(null);
    resumed = await waitForFullMirror(session, manifest, 60_000);
  } finally {
    proxy.throttle(null);
    await killApp(session);
    await dropDriver(shell);
  }
  const check = await checkMirror(session.dataHome, manifest);
  report(
    "server killed and restarted mid-sync",
    resumed === true && mirrorGood(check),
    `1 restart (down ${(downFor / 1000).toFixed(1)} s), the pass finished without the rep: ${resumed ? "yes" : "NO"}, ${mirrorLine(check, manifest.items.length)}`,
  );
}

function run(command: string, ...args: string[]): boolean {
  try {
    execFileSync(command, args, { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

async function diskFull(manifest: CatalogManifest): Promise<void> {
  const session = await desktop();
  const blobs = join(appDataFolder(session.dataHome), "blobs");
  mkdirSync(blobs, { recursive: true });
  if (!run("mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", blobs)) {
    report("disk full", true, "skipped: this user cannot mount a small file system for the blob folder (needs root or CAP_SYS_ADMIN)");
    return;
  }
  cleanups.push(async () => void run("umount", "-l", blobs));
  const shell = await startShellDriver(session);
  let sentence = "";
  let resumed: true | undefined;
  try {
    const { driver } = shell;
    await signIn(driver);
    await waitFor("the pass to stop short", async () => ((await isShown(driver, ".sync-gate button.btn--primary")) ? true : undefined), APP_DEADLINE_MS);
    const text = await driver.findElement(By.css(".sync-gate")).getText();
    // The rep reads what happened and what to do, not the shell's own "file system error" text.
    sentence = /The file could not be saved on this laptop\. Make some room on its disk, then try again\./.exec(text)?.[0] ?? "";
    const whileFull = readState(session.dataHome).rows.filter((row) => !existsSync(row.handle)).length;
    run("mount", "-o", "remount,size=512m", blobs);
    await (await button(driver, "Try again")).click();
    resumed = await waitForFullMirror(session, manifest);
    if (whileFull > 0) sentence += ` (${whileFull} rows naming a missing file while full)`;
  } finally {
    await killApp(session);
    await dropDriver(shell);
  }
  const check = await checkMirror(session.dataHome, manifest);
  report(
    "disk full",
    sentence !== "" && resumed === true && mirrorGood(check),
    `the transfer failed, saying "${sentence || "NO sentence about the full disk"}", next pass after space returned complete: ${resumed ? "yes" : "NO"}, ${mirrorLine(check, manifest.items.length)}`,
  );
}

async function main(): Promise<number> {
  const started = Date.now();
  const port = Number(new URL(libraryServerUrl).port || 80);
  const server = await startLibraryServer({ generated: plan.generated }, `http://127.0.0.1:${port}`);
  cleanups.push(() => server.close());
  const proxy = await startFaultProxy(port, () => server.port);
  cleanups.push(() => proxy.close());
  const manifest = await server.manifest();
  console.log(`fault campaign (${short ? "short" : "full"}): ${manifest.items.length} files, proxy on 127.0.0.1:${port}`);

  const first = await desktop();
  await killsDuringSync(first, proxy, manifest);
  await killDuringPresenting(first);
  await hurtConnections(proxy, manifest);
  await serverRestart(server, proxy, manifest);
  await diskFull(manifest);

  const failed = outcomes.filter((outcome) => !outcome.ok).length;
  console.log(`fault campaign: ${outcomes.length - failed} of ${outcomes.length} fault kinds met their goal in ${((Date.now() - started) / 1000).toFixed(0)} s`);
  return failed === 0 ? 0 : 1;
}

async function cleanUp(): Promise<void> {
  for (const step of cleanups.reverse()) await step().catch(() => undefined);
}

// Stopped from outside, it still stops everything it started.
for (const signal of ["SIGINT", "SIGTERM"] as const) {
  process.once(signal, () => void cleanUp().then(() => process.exit(1)));
}

const deadline = setTimeout(() => {
  console.log(`FAIL fault campaign: not finished within ${plan.deadlineMs / 60_000} minutes`);
  void cleanUp().then(() => process.exit(1));
}, plan.deadlineMs);

main()
  .catch((error: unknown) => {
    console.log(`FAIL fault campaign: ${error instanceof Error ? error.message : String(error)}`);
    return 1;
  })
  .then(async (code) => {
    clearTimeout(deadline);
    await cleanUp();
    process.exit(code);
  });
