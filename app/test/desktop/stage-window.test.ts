import { By, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { waitFor } from "../../../test-support/desktop-session.ts";
import type { StageWindowInfo } from "../../src/platform/types.ts";
import { buttonLabelled, DEADLINE_MS, invoke, signInAsRep, startAppSession, waitForLibraryGrid, type AppSession } from "./app-session.ts";

// A rep on one screen whose Stage window is minimised, closed, or shared from a desktop that keeps
// no picture of a covered window: the cockpit says so, and the next entry puts the Stage back.

const MINIMISED = "The Stage window is minimised, so the client sees nothing.";
const CLOSED = "The Stage window is closed, so the client sees nothing.";
const COVERED = "Covering the Stage window blacks it out in the meeting.";

async function presentTheImages(app: AppSession): Promise<void> {
  const { driver } = app;
  await signInAsRep(app);
  await waitForLibraryGrid(driver);
  await (await buttonLabelled(driver, "Images")).click();
  await (
    await waitFor("the add-all chip", () =>
      driver.findElements(By.css('[title="Add everything shown to your run of show"]')).then((found) => found[0]),
    )
  ).click();
  await (await buttonLabelled(driver, "Run of show")).click();
  await (await buttonLabelled(driver, "Present this run of show")).click();
}

const preview = (driver: WebDriver) => driver.findElement(By.css('[aria-label="Stage preview"]')).getText();

function waitToRead(driver: WebDriver, text: string, shown = true): Promise<true> {
  return waitFor(
    `the cockpit ${shown ? "saying" : "no longer saying"} “${text}”`,
    async () => ((await preview(driver)).includes(text) === shown ? true : undefined),
    DEADLINE_MS,
  );
}

async function stageInfo(driver: WebDriver): Promise<StageWindowInfo | undefined> {
  return (await invoke<StageWindowInfo[]>(driver, "window_report")).find((window) => window.label === "stage");
}

const xWindow = (app: AppSession, name: string) =>
  waitFor(
    `the X window named ${name}`,
    async () => (await app.x("xdotool", "search", "--onlyvisible", "--name", name).catch(() => "")).split("\n").find(Boolean),
    DEADLINE_MS,
  );

describe("a Stage minimised or closed on a desktop without a compositor", () => {
  let app: AppSession;
  beforeAll(async () => {
    app = await startAppSession();
    await presentTheImages(app);
  });
  afterAll(async () => {
    await app?.stop();
  });

  it("warns that covering the Stage blacks it out in the meeting", async () => {
    await xWindow(app, "— Stage");
    await waitToRead(app.driver, COVERED);
  });

  it("says a minimised Stage shows nothing, and the next entry brings it back with the cockpit still in front", async () => {
    const { driver } = app;
    const stage = await xWindow(app, "— Stage");
    const cockpit = await xWindow(app, "^Orvane Presenter$");
    await app.x("xdotool", "windowactivate", "--sync", cockpit);
    await app.x("xdotool", "windowminimize", "--sync", stage);
    await waitToRead(driver, MINIMISED);
    expect(await stageInfo(driver)).toMatchObject({ visible: false, minimised: true });

    await (await buttonLabelled(driver, "Next →")).click();
    await waitToRead(driver, MINIMISED, false);
    await waitFor("the Stage back on screen", async () => ((await stageInfo(driver))?.visible ? true : undefined), DEADLINE_MS);
    expect(await stageInfo(driver)).toMatchObject({ minimised: false });
    await waitFor("the focus on the cockpit", async () => ((await app.x("xdotool", "getactivewindow")) === cockpit ? true : undefined));
  });

  it("says at once that the window manager closed the Stage, and the next entry opens it again", async () => {
    const { driver } = app;
    const stage = await xWindow(app, "— Stage");
    await app.x("xdotool", "windowactivate", "--sync", stage);
    // The first synthetic key on a fresh server only settles its keymap.
    await app.x("xdotool", "key", "shift");
    await app.x("xdotool", "key", "alt+F4");
    await waitToRead(driver, CLOSED);
    expect(await stageInfo(driver)).toBeUndefined();

    const cockpit = await xWindow(app, "^Orvane Presenter$");
    await app.x("xdotool", "windowactivate", "--sync", cockpit);
    // The run of show may hold only two pictures, and the last step went to the second.
    await (await buttonLabelled(driver, "← Prev")).click();
    await waitToRead(driver, CLOSED, false);
    await waitFor("a Stage again", async () => ((await stageInfo(driver))?.visible ? true : undefined), DEADLINE_MS);
    expect(await app.x("xdotool", "getactivewindow")).toBe(cockpit);
  });
});

describe("a covered Stage on a desktop with a compositor", () => {
  let app: AppSession;
  beforeAll(async () => {
    app = await startAppSession({ compositor: true });
    await presentTheImages(app);
  });
  afterAll(async () => {
    await app?.stop();
  });

  it("says nothing about covering it, because the meeting still gets its picture", async () => {
    const { driver } = app;
    await xWindow(app, "— Stage");
    await waitFor("the shell to see the compositor", async () => ((await stageInfo(driver))?.composited ? true : undefined), DEADLINE_MS);
    await waitFor("the Stage in the preview", async () => ((await preview(driver)).includes("Client sees") ? true : undefined), DEADLINE_MS);
    expect(await preview(driver)).not.toContain(COVERED);
  });
});
