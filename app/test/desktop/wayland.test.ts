import { bindingsIn } from "@orvane/shared";
import type { StageState, StageWindowInfo } from "../../src/platform/types.ts";
import { By, Key, type WebDriver } from "selenium-webdriver";
import { afterEach, describe, expect, it } from "vitest";
import { waitFor } from "../../../test-support/desktop-session.ts";
import { startTestPortal, type TestPortal } from "../../../test-support/test-portal.ts";
import { buttonLabelled, DEADLINE_MS, invoke, signInAsRep, startAppSession, waitForLibraryGrid, type AppSession } from "./app-session.ts";

// The real app on a Wayland desktop with no X server at all: the shell runs natively, and the
// system-wide keys come from the desktop's shortcuts portal, or, without one, the cockpit says so.

let app: AppSession | undefined;
let portal: TestPortal | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
  portal = undefined;
});

async function startOnWayland(withPortal: boolean): Promise<AppSession> {
  return startAppSession({
    backend: "wayland",
    beforeShell: async (env) => {
      if (!withPortal) return async () => undefined;
      const started = await startTestPortal(env);
      portal = started;
      return started.stop;
    },
  });
}

const RECORD_STAGE_STATES = `
  window.__stageStates = [];
  window.__ORVANE_BRIDGE__.listen("stage-state", (state) => window.__stageStates.push(state));
`;

function shownItems(driver: WebDriver): Promise<(string | null)[]> {
  return driver
    .executeScript<StageState[]>("return window.__stageStates;")
    .then((states) =>
      // A state is broadcast again whenever a window asks for it; only a change of item is a move.
      states
        .filter((state) => !state.blank && state.url !== null)
        .map((state) => state.itemId)
        .filter((item, at, items) => at === 0 || items[at - 1] !== item),
    );
}

/** Signs in, lines up the demo videos and presents them; answers the item on the Stage first. */
async function presentVideos(session: AppSession): Promise<string> {
  const { driver } = session;
  await signInAsRep(session);
  await waitForLibraryGrid(driver);
  await (await buttonLabelled(driver, "Video")).click();
  await (await waitFor("the add-all chip", () => driver.findElements(By.css('[title="Add everything shown to your run of show"]')).then((found) => found[0]))).click();
  await (await buttonLabelled(driver, "Run of show")).click();
  await driver.executeScript(RECORD_STAGE_STATES);
  await (await buttonLabelled(driver, "Present this run of show")).click();
  return waitFor("the first entry on the Stage", async () => (await shownItems(driver))[0] ?? undefined, DEADLINE_MS);
}

function movedOn(driver: WebDriver, first: string): Promise<string> {
  return waitFor("the next entry on the Stage", async () => (await shownItems(driver)).find((item) => item !== first) ?? undefined, DEADLINE_MS);
}

function saying(driver: WebDriver, what: string, xpath: string): Promise<true> {
  return waitFor(what, async () => ((await driver.findElements(By.xpath(xpath))).length > 0 ? true : undefined), DEADLINE_MS);
}

async function stageWindow(driver: WebDriver): Promise<StageWindowInfo | undefined> {
  return (await invoke<StageWindowInfo[]>(driver, "window_report")).find((window) => window.label === "stage");
}

describe("on a Wayland desktop", () => {
  it("presents in a Stage toplevel of its own and moves on when the desktop's portal presses Ctrl+→", async () => {
    app = await startOnWayland(true);
    const { driver } = app;
    const first = await presentVideos(app);

    const stage = await waitFor("the Stage window", async () => ((await stageWindow(driver))?.visible ? stageWindow(driver) : undefined), DEADLINE_MS);
    expect(stage).toMatchObject({ backend: "wayland", visible: true });
    expect(await driver.getAllWindowHandles()).toHaveLength(2);

    // Every system-wide key of the keymap, each with its own description.
    const systemKeys = bindingsIn("system").flatMap(({ keys }) => keys);
    expect(await portal!.line("bound ")).toBe(`bound ${systemKeys.join(",")}`);
    await waitFor("the cockpit to say the keys reach every program", async () =>
      (await driver.findElements(By.xpath("//p[normalize-space()='Ctrl+→ works from every program (the desktop lists it as CTRL+Right).']"))).length > 0 ? true : undefined,
    DEADLINE_MS);

    // Another program on the bus cannot press the rep's keys; the portal can. The blank press
    // comes last on the bus, so once it shows, every earlier press has been heard.
    portal!.activateAsStranger("CommandOrControl+Right");
    await portal!.line("pressed ");
    portal!.activate("CommandOrControl+Right");
    const second = await movedOn(driver, first);
    portal!.activate("CommandOrControl+B");
    await waitFor("a blank Stage", async () =>
      (await driver.executeScript<StageState[]>("return window.__stageStates;")).at(-1)?.blank ? true : undefined,
    DEADLINE_MS);
    expect(await shownItems(driver)).toEqual([first, second]);

    await (await buttonLabelled(driver, "Stop")).click();
    expect(await portal!.line("closed")).toBe("closed");
  });

  it("without a portal says which keys work only in front, and they still work there", async () => {
    app = await startOnWayland(false);
    const { driver } = app;
    const first = await presentVideos(app);

    await waitFor("the cockpit to say Ctrl+→ works only in front", async () =>
      (await driver.findElements(By.xpath("//p[normalize-space()='On this desktop Ctrl+→ works only while Orvane is in front.']"))).length > 0 ? true : undefined,
    DEADLINE_MS);
    await driver.actions().keyDown(Key.CONTROL).sendKeys(Key.ARROW_RIGHT).keyUp(Key.CONTROL).perform();
    await movedOn(driver, first);
  });

  it("shows in the keys panel the trigger the desktop gives a key, and asks the desktop's own dialog to change it", async () => {
    app = await startOnWayland(true);
    const { driver } = app;
    await presentVideos(app);
    await portal!.line("bound ");
    // The rep picks another trigger in the desktop's settings while presenting.
    portal!.retrigger("CommandOrControl+Right", "LOGO+n");
    await portal!.line("changed ");
    // The desktop names only the key it changed; the others keep what it gave them.
    await saying(driver, "the cockpit to name the new trigger",
      "//p[normalize-space()='Ctrl+→ works from every program (the desktop lists it as LOGO+n).']");
    await saying(driver, "the cockpit to keep the other keys",
      "//p[normalize-space()='Ctrl+B works from every program (the desktop lists it as CTRL+b).']");

    await (await buttonLabelled(driver, "Keys")).click();
    await saying(driver, "the keys panel to show the desktop's trigger",
      "//*[@role='dialog' and @aria-label='Keys']//li[.//*[normalize-space()='Next item in the run of show']]//kbd[normalize-space()='LOGO+n']");
    // Opening the panel asks the desktop again, in case its settings changed without a word.
    await portal!.line("listed");
    await (await buttonLabelled(driver, "Change them on the desktop")).click();
    expect(await portal!.line("configure")).toBe("configure");
  });

  it("says the keys work only in front once the desktop ends the session, and binds them again at the next Present", async () => {
    app = await startOnWayland(true);
    const { driver } = app;
    await presentVideos(app);
    await portal!.line("bound ");
    portal!.closeSession();
    await saying(driver, "the cockpit to say Ctrl+→ works only in front",
      "//p[normalize-space()='On this desktop Ctrl+→ works only while Orvane is in front.']");

    await (await buttonLabelled(driver, "Stop")).click();
    await (await buttonLabelled(driver, "Present this run of show")).click();
    await portal!.lines("bound ", 2);
    await saying(driver, "the cockpit to say the keys reach every program again",
      "//p[normalize-space()='Ctrl+→ works from every program (the desktop lists it as CTRL+Right).']");
  });
});
