import { execFile } from "node:child_process";
import { promisify } from "node:util";
import type { StageState, StageWindowInfo } from "../../src/platform/types.ts";
import { By, type WebDriver, type WebElement } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { waitFor } from "../../../test-support/desktop-session.ts";
import { buttonLabelled, DEADLINE_MS, invoke, isShown, signInAsRep, startAppSession, waitForLibraryGrid, type AppSession } from "./app-session.ts";
import { isBlack, isWhite, readXwd, shareOf, type Screenshot } from "./xwd.ts";

// A rep on one screen lines up the demo library, presents it and drives it from the cockpit with
// the shared window beside it: the cockpit keeps the focus and the client sees only the asset.

let app: AppSession;

beforeAll(async () => {
  app = await startAppSession();
});

afterAll(async () => {
  await app?.stop();
});


function stageStates(driver: WebDriver): Promise<StageState[]> {
  return driver.executeScript<StageState[]>("return window.__stageStates || [];");
}

/** Every Stage state and Stage report this window hears from now on. */
const RECORD_ALL = `
  window.__stageStates = [];
  window.__stageReports = [];
  window.__ORVANE_BRIDGE__.listen("stage-state", (state) => window.__stageStates.push(state));
  window.__ORVANE_BRIDGE__.listen("stage-report", (report) => window.__stageReports.push(report));
`;

/**
 * What the page offers assistive technology: every element outside an `aria-hidden` subtree that
 * has a role, a landmark, a control, a picture, a drawing or a heading, and every word of text.
 */
const EXPOSED_TO_ASSISTIVE_TECHNOLOGY = `
  const hidden = (node) => node.closest('[aria-hidden="true"]') !== null || node.getClientRects().length === 0;
  const roles = [...document.body.querySelectorAll("[role], main, nav, aside, header, footer, section, form, button, a[href], input, select, textarea, img, video, canvas, iframe, h1, h2, h3, p, li")]
    .filter((node) => !hidden(node))
    .map((node) => node.getAttribute("role") ?? node.tagName.toLowerCase());
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const words = [];
  for (let text = walker.nextNode(); text; text = walker.nextNode()) {
    if (text.textContent.trim() !== "" && !hidden(text.parentElement)) words.push(JSON.stringify(text.textContent.trim()));
  }
  return [...roles, ...words];
`;

interface RecordedReport {
  url: string | null;
  video: { playing: boolean; positionSeconds: number } | null;
}

async function capture(id: string): Promise<Screenshot> {
  const { stdout } = await promisify(execFile)("xwd", ["-id", id, "-silent"], { env: app.desktop.env, encoding: "buffer", maxBuffer: 256 << 20 });
  return readXwd(stdout);
}

describe("presenting in front of a client on one screen", () => {
  it("keeps the cockpit in front, shows only the asset, and drives video and deck pages from the cockpit", async () => {
    const { driver } = app;
    await signInAsRep(app);
    await waitForLibraryGrid(driver);
    const mainHandle = await driver.getWindowHandle();

    // Videos first, so the first entry is never a page of white paper; then pictures and decks.
    for (const view of ["Video", "Images", "Decks"]) {
      await (await buttonLabelled(driver, view)).click();
      await (await waitFor("the add-all chip", () => driver.findElements(By.css('[title="Add everything shown to your run of show"]')).then((found) => found[0]))).click();
    }
    await (await buttonLabelled(driver, "Run of show")).click();
    await driver.executeScript(RECORD_ALL);
    await (await buttonLabelled(driver, "Present this run of show")).click();

    // Every frame of the Stage's first three seconds: black or the video, never a white flash.
    const stageWindow = await waitFor(
      "the Stage's X window",
      async () => (await app.x("xdotool", "search", "--name", "— Stage").catch(() => "")).split("\n").find(Boolean),
      DEADLINE_MS,
    );
    // A shot is taken every 100 ms once the last one is read; xwd alone can take longer than that.
    const firstSeconds = Date.now() + 3_000;
    let shots = 0;
    while (Date.now() < firstSeconds || (shots < 5 && Date.now() < firstSeconds + DEADLINE_MS)) {
      const shot = await capture(stageWindow).catch(() => null);
      if (shot) {
        shots += 1;
        expect(shareOf(shot, isWhite)).toBeLessThan(0.01);
      }
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    expect(shots).toBeGreaterThanOrEqual(5);

    const cockpitIsActive = async () => !(await app.x("xdotool", "getactivewindow", "getwindowname")).includes("— Stage");
    expect(await cockpitIsActive()).toBe(true);

    // Three system-wide presses and three clicks, quickly: six entries on, the cockpit still in front.
    await app.x("xdotool", "key", "shift");
    // A screen reader in the cockpit hears what the system-wide key put on the Stage.
    // Read by content: a row the list has not scrolled to has no rendered text.
    const secondTitle = await driver.executeScript<string>("return document.querySelectorAll('.cockpit__list .cockpit-row__title')[1].textContent;");
    await app.x("xdotool", "key", "ctrl+Right");
    const spoken = () => driver.executeScript<string>("return document.querySelector('.cockpit [role=status][aria-live=polite]')?.textContent ?? '';");
    const expected = `On the Stage: “${secondTitle}”.`;
    // On a timeout the expectation below shows what the region says instead.
    const heard = await waitFor("the cockpit to announce the second entry", async () => {
      const said = await spoken();
      return said.startsWith(expected) ? said : undefined;
    }, DEADLINE_MS).catch(spoken);
    expect(heard.slice(0, expected.length)).toBe(expected);
    for (let press = 0; press < 2; press += 1) await app.x("xdotool", "key", "ctrl+Right");
    const next = await buttonLabelled(driver, "Next →");
    for (let click = 0; click < 3; click += 1) await next.click();
    const shown = await waitFor("the seventh entry on the Stage", async () => {
      const items = new Set((await stageStates(driver)).filter((state) => !state.blank && state.url !== null).map((state) => state.itemId));
      return items.size >= 7 ? items : undefined;
    }, DEADLINE_MS);
    expect(shown.size).toBe(7);
    const current = await driver.findElement(By.css('.cockpit__list button[aria-current="true"]')).getText();
    expect(current.startsWith("07")).toBe(true);
    expect(await cockpitIsActive()).toBe(true);

    // A video started from the cockpit plays on the Stage, with nobody touching the Stage.
    // Read by content, not by what is scrolled into view.
    const row = (title: string) =>
      waitFor(`the row of ${title}`, () =>
        driver
          .executeScript<WebElement | null>(
            "return [...document.querySelectorAll('.cockpit__list button.cockpit-row')].find((found) => found.textContent.includes(arguments[0])) ?? null;",
            title,
          )
          .then((found) => found ?? undefined),
      );
    const lastVideo = async () => (await driver.executeScript<RecordedReport[]>("return window.__stageReports;")).at(-1)?.video ?? null;
    await (await row("Stadium fan zone activation")).click();
    await (await buttonLabelled(driver, "❙❙ Pause")).click();
    const pausedAt = await waitFor("the Stage's video to pause", async () => {
      const video = await lastVideo();
      return video && !video.playing ? video.positionSeconds : undefined;
    }, DEADLINE_MS);
    await (await buttonLabelled(driver, "▶ Play")).click();
    // Played on from where it paused, or from the top when it had already ended.
    await waitFor("the Stage's video to play on", async () => {
      const video = await lastVideo();
      return video?.playing && video.positionSeconds > (pausedAt > 6 ? 1 : pausedAt + 1) ? true : undefined;
    }, DEADLINE_MS);

    // A deck on page 3, blanked: the client's window is black to the last pixel; resumed: page 3.
    await (await row("Capabilities deck")).click();
    const pageForward = await buttonLabelled(driver, "Page ›");
    await pageForward.click();
    await pageForward.click();
    await waitFor("the cockpit on page 3", async () => ((await driver.findElements(By.xpath("//span[starts-with(normalize-space(), '3 /')]"))).length > 0 ? true : undefined));
    await app.x("xdotool", "key", "ctrl+b");
    await waitFor("a black Stage", async () => ((await capture(stageWindow).then((shot) => shareOf(shot, isBlack, 2))) === 1 ? true : undefined), DEADLINE_MS);
    await app.x("xdotool", "key", "ctrl+b");
    await waitFor("the cockpit's copy of the deck on page 3", async () =>
      (await driver.executeScript<string | null>("return document.querySelector('.stage-miniature .deck-viewer')?.dataset.page ?? null;")) === "3" ? true : undefined,
    DEADLINE_MS);
    expect(await cockpitIsActive()).toBe(true);

    // Looked at last: the driver reaching into the Stage window may bring it forward.
    const stageHandle = (await driver.getAllWindowHandles()).find((handle) => handle !== mainHandle)!;
    await driver.switchTo().window(stageHandle);
    await waitFor("the Stage's deck on page 3", async () =>
      (await driver.executeScript<string | null>("return document.querySelector('.deck-viewer')?.dataset.page ?? null;")) === "3" ? true : undefined,
    DEADLINE_MS);
    // Nothing on the shared window is there for a screen reader but the deck's page itself.
    expect(await driver.executeScript<string[]>(EXPOSED_TO_ASSISTIVE_TECHNOLOGY)).toEqual(["canvas"]);
    const stageTitle = await app.x("xdotool", "getwindowname", stageWindow);

    await driver.switchTo().window(mainHandle);
    // The cockpit tells the rep which window to share by the title the shell gave it.
    const hint = await driver.executeScript<string>("return document.querySelector('.stage-monitor__hint')?.textContent ?? '';");
    // It is read when the Stage opens, so it may lack the " — app loaded" the shell adds later.
    const named = /Share the window titled “(.+?)”/.exec(hint)?.[1] ?? "";
    expect(named).toContain(" — Stage");
    expect(stageTitle.startsWith(named)).toBe(true);
    await (await buttonLabelled(driver, "Stop")).click();
    await waitFor("the Stage window to close", async () => ((await driver.getAllWindowHandles()).length === 1 ? true : undefined));
    // Back where presenting started: the run of show, not the grid.
    await waitFor("the run of show again", async () => ((await isShown(driver, 'ol[aria-label="Run of show"]')) ? true : undefined), DEADLINE_MS);
    const windows = await invoke<StageWindowInfo[]>(driver, "window_report");
    expect(windows.map((window) => window.label)).toEqual(["main"]);
    // The close is checked 250 ms after it was asked for; a fault would be said by then.
    await new Promise((resolve) => setTimeout(resolve, 1_500));
    expect(await isShown(driver, ".snackbar__message")).toBe(false);
  });
});
