import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { By, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { StageState } from "../../src/platform/types.ts";
import { startDesktopSession, waitFor, type DesktopSession } from "../../../test-support/desktop-session.ts";
import { mirroredCount, readState } from "../../../test-support/faults/mirror-check.ts";
import { startShellDriver, type ShellDriver } from "../../../test-support/shell-driver.ts";
import { buttonLabelled, DEADLINE_MS, isShown, signInAsRep, startLibrary, waitForLibraryGrid, type Library } from "./app-session.ts";

// The rep mirrored everything yesterday and opens the laptop in the client's lobby with no
// network: the library opens from what the laptop holds and the run of show presents. When the
// server is back, the outage notice goes and the account is checked.

let library: Library;
let desktop: DesktopSession;
let shell: ShellDriver | null = null;

beforeAll(async () => {
  library = await startLibrary();
  desktop = await startDesktopSession();
});

afterAll(async () => {
  await shell?.stop();
  await desktop?.stop();
  await library?.stop();
});

async function startApp(): Promise<WebDriver> {
  shell = await startShellDriver(desktop);
  return shell.driver;
}

async function quitApp(): Promise<void> {
  await shell?.stop();
  shell = null;
}

const OFFLINE = "//*[contains(normalize-space(), 'Cannot reach the library server')]";

/** When the server last renewed the rep's sign-in on this laptop: it moves each time the account is checked. */
async function lastRenewal(): Promise<string | null> {
  const row = await library.server.ctx.db.get<{ refresh_issued_at: string | null }>(
    "SELECT refresh_issued_at FROM devices WHERE user_id = ? ORDER BY created_at DESC LIMIT 1",
    [library.server.accounts.rep!.id],
  );
  return row?.refresh_issued_at ?? null;
}

describe("a laptop that starts without the server", () => {
  it("opens the library it holds, presents the run of show on the Stage, and checks the account once the server answers", async () => {
    const manifest = (await library.server.ctx.manifests.current()).manifest;
    let driver = await startApp();
    await signInAsRep({ driver, server: library.server });
    await waitForLibraryGrid(driver);
    await waitFor("the whole catalogue on the laptop", () => (mirroredCount(desktop.dataHome, manifest) === manifest.items.length ? true : undefined), DEADLINE_MS);
    await (await buttonLabelled(driver, "Decks")).click();
    await (await waitFor("the add-all chip", () => driver.findElements(By.css('[title="Add everything shown to your run of show"]')).then((found) => found[0]))).click();
    const planned = await waitFor("the run of show on disk", () => {
      const plan = readState(desktop.dataHome).planned;
      return plan && plan.length > 0 ? plan : undefined;
    });
    await quitApp();

    await library.disconnect();
    const renewedBefore = await lastRenewal();
    driver = await startApp();
    await waitForLibraryGrid(driver);
    await waitFor("the offline notice", async () => ((await driver.findElements(By.xpath(OFFLINE))).length > 0 ? true : undefined), DEADLINE_MS);
    // The chip follows the store at most twice a second, so it may say so a moment after the rest.
    const since = await waitFor("the chip's last contact", () => driver.findElements(By.css(".sync-pill__since")).then((found) => found[0]), DEADLINE_MS);
    expect(await since.getText()).toMatch(/^last reached /);

    await driver.executeScript(`
      window.__stageStates = [];
      window.__ORVANE_BRIDGE__.listen("stage-state", (state) => window.__stageStates.push(state));
    `);
    await (await buttonLabelled(driver, "Run of show")).click();
    await (await buttonLabelled(driver, "Present this run of show")).click();
    await waitFor(
      "the Stage's X window",
      async () => (await promisify(execFile)("xdotool", ["search", "--name", "— Stage"], { env: desktop.env }).then(({ stdout }) => stdout.trim(), () => "")) || undefined,
      DEADLINE_MS,
    );
    const shown = await waitFor("the first entry on the Stage", async () =>
      (await driver.executeScript<StageState[]>("return window.__stageStates;")).find((state) => !state.blank && state.url !== null),
    DEADLINE_MS);
    expect(shown.itemId).toBe(planned[0]);
    await (await buttonLabelled(driver, "Stop")).click();
    await buttonLabelled(driver, "Present this run of show");
    expect(await lastRenewal()).toBe(renewedBefore);

    await library.reconnect();
    await waitFor("the offline notice to go", async () => (await isShown(driver, ".sync-pill--offline") ? undefined : true), DEADLINE_MS);
    await waitFor("the account to be checked", async () => ((await lastRenewal()) !== renewedBefore ? true : undefined), DEADLINE_MS);
    expect(await driver.findElements(By.id("login-email"))).toHaveLength(0);
  });
});
