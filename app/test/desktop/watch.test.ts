import { By, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { waitFor } from "../../../test-support/desktop-session.ts";
import { buttonLabelled, DEADLINE_MS, isShown, signInAsRep, startAppSession, waitForLibraryGrid, type AppSession } from "./app-session.ts";

// A rep opens a demo video, rehearses it on the laptop, presents it alone and comes back to the
// library.

let app: AppSession;

beforeAll(async () => {
  app = await startAppSession();
});

afterAll(async () => {
  await app?.stop();
});

function element(driver: WebDriver, what: string, css: string) {
  return waitFor(what, () => driver.findElements(By.css(css)).then((found) => found[0]), DEADLINE_MS);
}


describe("the watch screen in the desktop app", () => {
  it("plays a video's local copy inline, presents it alone and goes back to the grid", async () => {
    const { driver, server } = app;
    await signInAsRep(app);
    await waitForLibraryGrid(driver);
    const mainHandle = await driver.getWindowHandle();

    await (await buttonLabelled(driver, "Video")).click();
    await (await element(driver, "the first sector chip", '[aria-label="Filter the portfolio"] button[aria-pressed="false"]')).click();
    const card = await element(driver, "a video card", '[role="list"][aria-label="Library"] .media-card__main');
    const narrowed = (await driver.findElements(By.css('[role="list"][aria-label="Library"] [role="listitem"]'))).length;
    const title = await card.getAttribute("aria-label");
    const item = (await server.ctx.db.get<{ kind: string }>("SELECT kind FROM items WHERE title = ?", [title]))!;
    expect(item.kind).toBe("video");
    await card.click();

    // The local copy, read through the asset address, advances when played.
    const video = await element(driver, "the inline video", ".watch__player video");
    const localCopy = await video.getAttribute("src");
    expect(localCopy).toMatch(/^asset:\/\/localhost\//);
    // The play control sits in the video's own controls, out of WebDriver's reach.
    await driver.executeScript("arguments[0].muted = true; return arguments[0].play();", video);
    await waitFor("the video to play past 0 s", () =>
      driver.executeScript<number>("return arguments[0].currentTime;", video).then((time) => (time > 0 ? time : undefined)),
    DEADLINE_MS);

    await (await buttonLabelled(driver, "Present")).click();
    const stageHandle = await waitFor(
      "the Stage window",
      async () => (await driver.getAllWindowHandles()).find((handle) => handle !== mainHandle),
      DEADLINE_MS,
    );
    await driver.switchTo().window(stageHandle);
    await waitFor("the same stored file on the Stage", () =>
      driver
        .executeScript<boolean>("return [...document.querySelectorAll('video')].some((video) => video.src === arguments[0]);", localCopy)
        .catch(() => false)
        .then((shown) => shown || undefined),
    DEADLINE_MS);

    await driver.switchTo().window(mainHandle);
    await (await buttonLabelled(driver, "Stop")).click();
    await waitFor("the Stage window to close", async () => ((await driver.getAllWindowHandles()).length === 1 ? true : undefined));

    // Stop comes back to the opened item, and behind it the view and filters the rep chose.
    await (await buttonLabelled(driver, "Back to the library")).click();
    await waitForLibraryGrid(driver);
    expect(await isShown(driver, ".watch")).toBe(false);
    expect(await driver.findElements(By.css('[role="list"][aria-label="Library"] [role="listitem"]'))).toHaveLength(narrowed);
    expect(await driver.findElements(By.css('[aria-label="Filter the portfolio"] button[aria-pressed="true"]'))).not.toHaveLength(0);
  });
});
