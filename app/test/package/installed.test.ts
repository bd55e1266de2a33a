import { execFile } from "node:child_process";
import { createHash } from "node:crypto";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { promisify } from "node:util";
import { startTestServer } from "@orvane/server/src/testing.ts";
import { By, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { waitFor } from "../../../test-support/desktop-session.ts";
import { libraryServerUrl } from "../../build-settings.ts";
import {
  buttonLabelled,
  DEADLINE_MS,
  signInAsRep,
  startAppSession,
  startLibrary,
  waitForLibraryGrid,
  type AppSession,
  type Library,
} from "../desktop/app-session.ts";
import { attachDriver, isRunning, sessionOwner } from "./restarted-app.ts";
import {
  aptInstall,
  aptRemove,
  asRootPrefix,
  builtPackage,
  confinedApt,
  forgetRepositoryLists,
  INSTALLED_BINARY,
  INSTALLED_SOURCES,
  installedVersion,
  nextVersion,
  publishScript,
  readRepositoryIntoSystemLists,
  relabelledPackage,
  version,
  writeManifest,
  type Signer,
} from "./system-package.ts";

const run = promisify(execFile);
const sha256 = (file: string): string => createHash("sha256").update(readFileSync(file)).digest("hex");
const APP_ID = "com.orvanestudios.presenter";

let work: string;
let installedHere = false;

beforeAll(async () => {
  if (!asRootPrefix) return;
  // The machine must end as it began, so a copy somebody installed is not ours to replace.
  const before = await installedVersion();
  if (before) throw new Error(`orvane-presenter ${before} is installed on this machine; remove it (apt-get remove orvane-presenter) and run again`);
  work = mkdtempSync(join(tmpdir(), "orvane-package-"));
  installedHere = true;
  await aptInstall(builtPackage);
});

afterAll(async () => {
  if (installedHere) {
    await aptRemove();
    expect(await installedVersion()).toBeNull();
    expect(existsSync(INSTALLED_BINARY)).toBe(false);
    expect(existsSync(INSTALLED_SOURCES)).toBe(false);
  }
  if (work) rmSync(work, { recursive: true, force: true });
});

/** A session of the installed program whose administrator prompt runs the installer as this test's user. */
function startInstalledApp(demoCatalogue = false, prompt: "granted" | "refused" = "granted"): Promise<AppSession> {
  const bin = join(work, `bin-${prompt}`);
  const pkexec = join(bin, "pkexec");
  if (!existsSync(pkexec)) {
    mkdirSync(bin, { recursive: true });
    const answer =
      prompt === "granted"
        ? `# Grants what the prompt would: this test already has the rights.\nexec ${asRootPrefix!.join(" ")} "$@"`
        : "# Answers as pkexec does when the administrator prompt is dismissed.\nexit 126";
    writeFileSync(pkexec, `#!/bin/sh\n${answer}\n`);
    chmodSync(pkexec, 0o755);
  }
  return startAppSession({ binary: INSTALLED_BINARY, demoCatalogue, env: { PATH: `${bin}:${process.env.PATH ?? ""}` } });
}

/** The titles in the run of show, read from its own view. */
async function runOfShow(driver: WebDriver): Promise<string[]> {
  await (await buttonLabelled(driver, "Run of show")).click();
  await waitFor("the run of show", () => driver.findElements(By.css('ol[aria-label="Run of show"]')).then((found) => found[0]), DEADLINE_MS);
  return Promise.all((await driver.findElements(By.css('ol[aria-label="Run of show"] .ros-row__title'))).map((row) => row.getText()));
}

/** A command of the installed shell, called from the main window's page. */
function bridgeCall(app: Pick<AppSession, "driver">, command: string, args: unknown): Promise<{ ok: unknown } | { error: string }> {
  return app.driver.executeAsyncScript(
    `const [command, args, done] = arguments;
     window.__ORVANE_BRIDGE__.invoke(command, args).then((ok) => done({ ok }), (error) => done({ error: error.message }));`,
    command,
    args,
  );
}

/** Signs in, opens the update notice and answers "Update now"; resolves with what the panel said. */
async function acceptUpdate(
  app: AppSession,
  offered: string,
  from: "signed-out" | "signed-in" = "signed-out",
): Promise<{ started: string | null; problem: string | null }> {
  const { driver } = app;
  if (from === "signed-out") await signInAsRep(app);
  const chip = await waitFor("the update notice", () => driver.findElements(By.css(".update-notice__chip")).then((found) => found[0]), DEADLINE_MS);
  expect(await chip.getText()).toBe(`Update ${offered}`);
  if ((await chip.getAttribute("aria-expanded")) !== "true") await chip.click();
  await driver.findElement(By.xpath("//button[normalize-space()='Update now']")).click();
  return waitFor(
    "the end of the install",
    async () => {
      const [started] = await driver.findElements(By.css(".update-notice__started"));
      const [problem] = await driver.findElements(By.css(".update-notice__problem"));
      if (!started && !problem) return undefined;
      return { started: started ? await started.getText() : null, problem: problem ? await problem.getText() : null };
    },
    DEADLINE_MS,
  );
}

describe.skipIf(!asRootPrefix)("the Debian package, installed with apt-get", () => {
  it("puts the program, its menu entry, icons and metainfo in place, and the installed program opens at sign-in", async () => {
    expect(await installedVersion()).toBe(version);
    expect((await run(INSTALLED_BINARY, ["--version"])).stdout.trim()).toBe(`Orvane Presenter ${version}`);
    for (const file of [
      `/usr/share/applications/${APP_ID}.desktop`,
      `/usr/share/metainfo/${APP_ID}.metainfo.xml`,
      `/usr/share/icons/hicolor/48x48/apps/${APP_ID}.png`,
      `/usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg`,
    ]) {
      expect(statSync(file).isFile(), file).toBe(true);
    }

    const app = await startInstalledApp();
    try {
      // The interface is inside the binary and the data folders follow the desktop's, not the source tree's.
      const email = await waitFor("the sign-in form", () => app.driver.findElements(By.id("login-email")).then((found) => found[0]), DEADLINE_MS);
      expect(await email.isDisplayed()).toBe(true);
      expect(await app.driver.getTitle()).toBe("Orvane Presenter");
      expect(existsSync(join(app.desktop.dataHome, APP_ID, "presenter.db"))).toBe(true);
    } finally {
      await app.stop();
    }
  });

  it("publishes the built package on a running library server's update site", async () => {
    const server = await startTestServer({ accounts: {} });
    try {
      await run(publishScript, ["--data-dir", server.dataDir]);
      const manifest = (await (await fetch(`${server.baseUrl}/downloads/latest-linux.json`)).json()) as Record<string, unknown>;
      expect(manifest).toMatchObject({ version, path: `/downloads/${basename(builtPackage)}`, sha256: sha256(builtPackage) });
      // The release's own notes as scripts/package read them, or none.
      const notesFile = process.env.ORVANE_RELEASE_NOTES;
      expect(manifest.notes).toBe(notesFile ? readFileSync(notesFile, "utf8").trimEnd() : null);
      expect(manifest.signature).toMatch(/^[0-9a-f]{128}$/);
      const served = Buffer.from(await (await fetch(`${server.baseUrl}${String(manifest.path)}`)).arrayBuffer());
      expect(served.length).toBe(manifest.bytes);
      expect(createHash("sha256").update(served).digest("hex")).toBe(manifest.sha256);
    } finally {
      await server.close();
    }
  });

  const newer = nextVersion(version);
  let newerPackage: string;
  let newerProgram: string;

  beforeAll(async () => {
    if (asRootPrefix) ({ file: newerPackage, program: newerProgram } = await relabelledPackage(newer, work));
  });

  describe("updating through the system's updates from the library server's apt repository", () => {
    let library: Library;

    beforeAll(async () => {
      library = await startLibrary({ demoCatalogue: false });
    });

    afterAll(async () => {
      await library?.stop();
      // The installed version is the one the other tests start from.
      if ((await installedVersion()) !== version) await aptInstall(builtPackage, "downgrade");
    });

    it("verifies the repository against the package's own keyring and upgrades to the release published in it", async () => {
      expect(readFileSync(INSTALLED_SOURCES, "utf8")).toContain(`URIs: ${libraryServerUrl}/downloads/apt\n`);
      await run(publishScript, ["--data-dir", library.server.dataDir]);
      // The repository indexes every package in its pool, so the next release joins it there.
      copyFileSync(newerPackage, join(library.server.dataDir, "downloads/apt/pool/main", basename(newerPackage)));
      await run(publishScript, ["--data-dir", library.server.dataDir]);

      const apt = confinedApt(join(work, "apt-trusted"));
      const updated = await apt.update();
      expect(updated.code, updated.output).toBe(0);
      const upgraded = await apt.upgrade();
      expect(upgraded.code, upgraded.output).toBe(0);
      expect(await installedVersion()).toBe(newer);
    });

    it("refuses a repository signed by another key", async () => {
      const strangerKey = join(work, "stranger-key");
      await run(join(publishScript, "../repository-key"), [strangerKey]);
      await run(publishScript, ["--data-dir", library.server.dataDir], {
        env: { ...process.env, ORVANE_APT_KEY: join(strangerKey, "repository-private.asc") },
      });

      // A laptop that never read the repository: one that did keeps its earlier lists and says so.
      const updated = await confinedApt(join(work, "apt-stranger")).update();
      expect(updated.code).not.toBe(0);
      expect(updated.output).toMatch(/NO_PUBKEY/);
    });
  });

  describe("updating through the system's updates from inside the app", () => {
    afterAll(async () => {
      await forgetRepositoryLists();
      if ((await installedVersion()) !== version) await aptInstall(builtPackage, "downgrade");
    });

    it("says the release comes through the system's updates, and Update now brings it from the repository", async () => {
      const app = await startInstalledApp();
      try {
        const { dataDir } = app.server;
        await run(publishScript, ["--data-dir", dataDir]);
        copyFileSync(newerPackage, join(dataDir, "downloads/apt/pool/main", basename(newerPackage)));
        await run(publishScript, ["--data-dir", dataDir]);
        writeManifest(join(dataDir, "downloads"), { version: newer, file: newerPackage, sha256: sha256(newerPackage), bytes: statSync(newerPackage).size });
        // What the system's own daily update does: after it, apt offers the package from the repository.
        await readRepositoryIntoSystemLists();

        await signInAsRep(app);
        const chip = await waitFor("the update notice", () => app.driver.findElements(By.css(".update-notice__chip")).then((found) => found[0]), DEADLINE_MS);
        await chip.click();
        expect(await app.driver.findElement(By.css(".update-notice__meta")).getText()).toContain("through the system's updates");
        const outcome = await acceptUpdate(app, newer, "signed-in");
        expect(outcome).toEqual({ started: `Orvane Presenter ${newer} is installed. Restart to use it.`, problem: null });
        expect(await installedVersion()).toBe(newer);
      } finally {
        await app.stop();
      }
    });
  });

  describe("updating itself from the library server", () => {
    it.each<[Signer, string]>([
      ["nobody", "the manifest is not signed, so nothing it names is installed"],
      ["stranger", "the manifest's signature is not the release key's, so nothing it names is installed"],
    ])("offers nothing from a manifest signed by %s, and installs nothing it names", async (signer, sentence) => {
      const app = await startInstalledApp();
      try {
        const downloads = join(app.server.dataDir, "downloads");
        copyFileSync(newerPackage, join(downloads, basename(newerPackage)));
        const build = { version: newer, file: newerPackage, sha256: sha256(newerPackage), bytes: statSync(newerPackage).size };
        writeManifest(downloads, build, signer);
        await signInAsRep(app);

        const check = await bridgeCall(app, "update_check", { baseUrl: libraryServerUrl });
        expect(check).toEqual({
          ok: { running: version, build: null, unavailable: `${libraryServerUrl}/downloads/latest-linux.json: ${sentence}`, channel: "self" },
        });
        // Asked straight through the bridge, as a page of its own choosing would, the shell still installs nothing.
        const offered = { version: newer, notes: `What is new in ${newer}.`, url: `${libraryServerUrl}/downloads/${basename(newerPackage)}`, sha256: build.sha256, bytes: build.bytes };
        expect(await bridgeCall(app, "update_install", { build: offered })).toEqual({
          error: "this build was not offered by a manifest signed with the release key, so nothing was installed",
        });
        expect(await installedVersion()).toBe(version);
      } finally {
        await app.stop();
      }
    });

    it("refuses a package whose bytes are not the published ones and keeps the installed version", async () => {
      const app = await startInstalledApp();
      try {
        const downloads = join(app.server.dataDir, "downloads");
        copyFileSync(newerPackage, join(downloads, basename(newerPackage)));
        const published = sha256(builtPackage);
        writeManifest(downloads, { version: newer, file: newerPackage, sha256: published, bytes: statSync(newerPackage).size });

        const outcome = await acceptUpdate(app, newer);
        expect(outcome.started).toBeNull();
        expect(outcome.problem).toBe(
          `The build that arrived is not the build that was published (expected ${published}, got ${sha256(newerPackage)}). Nothing was installed.`,
        );
        expect(await installedVersion()).toBe(version);
      } finally {
        await app.stop();
      }
    });

    it("says in one sentence inside its box why a dismissed administrator prompt installed nothing", async () => {
      const app = await startInstalledApp(false, "refused");
      try {
        const downloads = join(app.server.dataDir, "downloads");
        copyFileSync(newerPackage, join(downloads, basename(newerPackage)));
        writeManifest(downloads, { version: newer, file: newerPackage, sha256: sha256(newerPackage), bytes: statSync(newerPackage).size });

        const outcome = await acceptUpdate(app, newer);
        const verified = join(app.desktop.dataHome, APP_ID, "updates", basename(newerPackage));
        expect(outcome.problem).toBe(
          `The build is downloaded and verified at ${verified}, but could not be started: the administrator prompt was dismissed or refused, and the package cannot be installed without it.`,
        );
        const problem = await app.driver.findElement(By.css(".update-notice__problem"));
        const [inner, outer] = await app.driver.executeScript<[number, number]>("const box = arguments[0]; return [box.scrollWidth, box.clientWidth];", problem);
        expect(inner).toBeLessThanOrEqual(outer);
        expect(await installedVersion()).toBe(version);
      } finally {
        await app.stop();
      }
    });

    it("holds a build verified while the Stage is up until the Stage closes", async () => {
      const app = await startInstalledApp();
      try {
        const downloads = join(app.server.dataDir, "downloads");
        copyFileSync(newerPackage, join(downloads, basename(newerPackage)));
        writeManifest(downloads, { version: newer, file: newerPackage, sha256: sha256(newerPackage), bytes: statSync(newerPackage).size });
        await signInAsRep(app);
        const check = (await bridgeCall(app, "update_check", { baseUrl: libraryServerUrl })) as { ok: { build: unknown } };
        expect(await bridgeCall(app, "open_stage_window", {})).toEqual({ ok: null });

        // Asked for just before Present, the install is under way when the Stage comes up.
        await app.driver.executeScript(
          `window.__installed = null;
           window.__ORVANE_BRIDGE__.invoke("update_install", { build: arguments[0] }).then((ok) => (window.__installed = { ok }), (error) => (window.__installed = { error: error.message }));`,
          check.ok.build,
        );
        const verified = join(app.desktop.dataHome, APP_ID, "updates", basename(newerPackage));
        await waitFor("the verified build", () => (existsSync(verified) ? true : undefined), DEADLINE_MS);
        expect(await app.driver.executeScript("return window.__installed")).toBeNull();
        expect(await installedVersion()).toBe(version);

        await bridgeCall(app, "close_stage_window", {});
        const installed = await waitFor("the install", () => app.driver.executeScript<unknown>("return window.__installed").then((answer) => answer ?? undefined), DEADLINE_MS);
        expect(installed).toMatchObject({ ok: { kind: "installer" } });
        expect(await installedVersion()).toBe(newer);
      } finally {
        await app.stop();
        // The tests after this one start from the packaged version.
        if ((await installedVersion()) !== version) await aptInstall(builtPackage, "downgrade");
      }
    });

    it("installs the newer package it is offered and restarts into it where the rep was", async () => {
      const app = await startInstalledApp(true);
      let restarted: Awaited<ReturnType<typeof attachDriver>> | null = null;
      try {
        const { driver } = app;
        const downloads = join(app.server.dataDir, "downloads");
        copyFileSync(newerPackage, join(downloads, basename(newerPackage)));
        writeManifest(downloads, { version: newer, file: newerPackage, sha256: sha256(newerPackage), bytes: statSync(newerPackage).size });
        await signInAsRep(app);
        await waitForLibraryGrid(driver);
        await (await buttonLabelled(driver, "Images")).click();
        await (await waitFor("the add-all chip", () => driver.findElements(By.css('[title="Add everything shown to your run of show"]')).then((found) => found[0]), DEADLINE_MS)).click();
        const planned = await runOfShow(driver);
        expect(planned.length).toBeGreaterThan(0);
        await (await buttonLabelled(driver, "Images")).click();

        const outcome = await acceptUpdate(app, newer, "signed-in");
        expect(outcome).toEqual({ started: `Orvane Presenter ${newer} is installed. Restart to use it.`, problem: null });
        expect(await installedVersion()).toBe(newer);
        const before = await waitFor("the running shell on the session bus", () => sessionOwner(app.desktop.env).then((pid) => pid ?? undefined));

        // The window it is pressed in ends with its process, which may be before WebDriver hears
        // the click answered; the new process taking over is what tells.
        await (await buttonLabelled(driver, "Restart now")).click().catch(() => undefined);
        const after = await waitFor(
          "a new shell to take over the session",
          async () => {
            const pid = await sessionOwner(app.desktop.env);
            return pid !== null && pid !== before && !isRunning(before) ? pid : undefined;
          },
          DEADLINE_MS,
        );
        // The process that answers now runs the program the newer package put in place.
        expect(sha256(`/proc/${after}/exe`)).toBe(sha256(newerProgram));
        expect((await run(INSTALLED_BINARY, ["--version"])).stdout.trim()).toBe(`Orvane Presenter ${newer}`);
        restarted = await attachDriver(app.desktop.env, after);
        await waitForLibraryGrid(restarted.driver);
        const current = await restarted.driver.findElement(By.css('[aria-current="page"]'));
        expect(await current.getText()).toMatch(/^Images/);
        expect(await runOfShow(restarted.driver)).toEqual(planned);
      } finally {
        await restarted?.stop();
        await app.stop();
      }
    });
  });
});
