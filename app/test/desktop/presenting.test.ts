import { STAGE_WINDOW_TITLE } from "../../src/features/presenter/StageMonitor.tsx";
import type { StageState, StageWindowInfo } from "../../src/platform/types.ts";
import { By, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { waitFor } from "../../../test-support/desktop-session.ts";
import { DEADLINE_MS, invoke, isShown, signInAsRep, startAppSession, waitForLibraryGrid, type AppSession } from "./app-session.ts";

// A rep lines up the two demo pictures, presents them, moves on with the global shortcut while
// the shared window has the focus, and stops, all through the product's own screens.

let app: AppSession;

beforeAll(async () => {
  app = await startAppSession();
});

afterAll(async () => {
  await app?.stop();
});

/** A button by its visible label, which may sit in a part of the button beside a count. */
function button(driver: WebDriver, label: string) {
  const text = JSON.stringify(label);
  return waitFor(`the button "${label}"`, () =>
    driver.findElements(By.xpath(`//button[normalize-space()=${text} or .//span[normalize-space()=${text}]]`)).then((found) => found[0]),
  );
}

/**
 * Records every Stage state the page hears from the moment it is called, and asks the main
 * window for the current one, which would otherwise have been broadcast before anyone listened.
 */
const RECORD_STAGE = `
  window.__stageStates = [];
  window.__ORVANE_BRIDGE__.listen("stage-state", (state) => window.__stageStates.push(state));
  window.__ORVANE_BRIDGE__.emit("stage-request");
`;

function stageStates(driver: WebDriver): Promise<StageState[]> {
  return driver.executeScript<StageState[]>("return window.__stageStates || [];");
}

function waitForStageState(driver: WebDriver, what: string, matches: (state: StageState) => boolean): Promise<StageState> {
  return waitFor(what, async () => (await stageStates(driver)).filter(matches).at(-1), DEADLINE_MS);
}

describe("presenting from the run of show in the desktop app", () => {
  it("opens the Stage with the stored file, moves on with Ctrl+Right and closes without a word on Stop", async () => {
    const { driver } = app;
    await signInAsRep(app);
    await waitForLibraryGrid(driver);
    const mainHandle = await driver.getWindowHandle();

    await (await button(driver, "Images")).click();
    await (await waitFor("the add-all chip", () => driver.findElements(By.css('[title="Add everything shown to your run of show"]')).then((found) => found[0]))).click();
    await (await button(driver, "Run of show")).click();
    await (await button(driver, "Present this run of show")).click();

    const stageHandle = await waitFor(
      "the Stage window",
      async () => (await driver.getAllWindowHandles()).find((handle) => handle !== mainHandle),
      DEADLINE_MS,
    );
    await driver.switchTo().window(stageHandle);
    await waitFor("the Stage page's bridge", () =>
      driver.executeScript<boolean>("return typeof window.__ORVANE_BRIDGE__ === 'object'").catch(() => undefined).then((ready) => ready || undefined),
    );
    await driver.executeScript(RECORD_STAGE);
    const first = await waitForStageState(driver, "the first picture on the Stage", (state) => !state.blank && state.url !== null);
    expect(first).toMatchObject({ kind: "image", blank: false, deckPage: 1, stale: false });
    expect(first.url).toMatch(/^asset:\/\/localhost\//);
    // What the client sees: the stored picture itself, read through the asset address.
    await waitFor("the picture drawn on the Stage", () =>
      driver
        .executeScript<boolean>("return [...document.images].some((image) => image.src === arguments[0] && image.naturalWidth > 0);", first.url)
        .then((drawn) => drawn || undefined),
    );

    // The shortcut is system-wide: the shared window holding the focus must not swallow it.
    const stageWindow = await waitFor("the Stage's X window", async () =>
      (await app.x("xdotool", "search", "--name", "— Stage").catch(() => "")).split("\n").find(Boolean),
    );
    // The cockpit tells the rep which window to share by this title.
    expect(await app.x("xdotool", "getwindowname", stageWindow)).toMatch(new RegExp(`^${STAGE_WINDOW_TITLE}`));
    await app.x("xdotool", "windowactivate", "--sync", stageWindow);
    // The first synthetic key on a fresh X server only settles its keymap.
    await app.x("xdotool", "key", "shift");
    await app.x("xdotool", "key", "ctrl+Right");
    const second = await waitForStageState(driver, "the second picture on the Stage", (state) => !state.blank && state.itemId !== first.itemId);
    expect(second).toMatchObject({ kind: "image", blank: false, deckPage: 1 });
    expect(second.url).toMatch(/^asset:\/\/localhost\//);
    expect(second.url).not.toBe(first.url);
    expect([first.title, second.title].sort()).toEqual(["Harbour district masterplan", "Museum night installation"]);

    await driver.switchTo().window(mainHandle);
    await (await button(driver, "Stop")).click();
    await waitFor("the Stage window to close", async () => ((await driver.getAllWindowHandles()).length === 1 ? true : undefined));
    await waitForLibraryGrid(driver);
    const windows = await invoke<StageWindowInfo[]>(driver, "window_report");
    expect(windows.map((window) => window.label)).toEqual(["main"]);
    // The close is checked 250 ms after it was asked for; a fault would be said by then.
    await new Promise((resolve) => setTimeout(resolve, 1_500));
    expect(await isShown(driver, ".snackbar__message")).toBe(false);
  });
});
