import { seedDemoAccounts } from "@orvane/server/src/demo/workspace.ts";
import { By, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { waitFor } from "../../../test-support/desktop-session.ts";
import { buttonLabelled, DEADLINE_MS, startAppSession, type AppSession } from "./app-session.ts";

// The administrator demo account in the real desktop app reaches the studio's board and catalogue.

const ADMIN_PASSWORD = "Harbour-Lantern-Quay-42";

let app: AppSession;

beforeAll(async () => {
  app = await startAppSession();
  await seedDemoAccounts(app.server.ctx, { ORVANE_DEMO_ADMIN_PASSWORD: ADMIN_PASSWORD }, false);
});

afterAll(async () => {
  await app?.stop();
});


function heading(driver: WebDriver, text: string) {
  return waitFor(`the heading "${text}"`, () => driver.findElements(By.xpath(`//h1[normalize-space()=${JSON.stringify(text)}]`)).then((found) => found[0]), DEADLINE_MS);
}

describe("the studio in the desktop app", () => {
  it("takes the administrator demo account to the attention board and the catalogue", async () => {
    const { driver, server } = app;
    const email = await waitFor("the sign-in form", () => driver.findElements(By.id("login-email")).then((found) => found[0]), DEADLINE_MS);
    await email.sendKeys("admin@example.com");
    await driver.findElement(By.id("login-password")).sendKeys(ADMIN_PASSWORD);
    await driver.findElement(By.css("button[type=submit]")).click();

    await (await buttonLabelled(driver, "Needs attention")).click();
    await heading(driver, "Needs attention");
    const unjudged = await server.ctx.db.get(
      "SELECT title FROM items WHERE status = 'published' AND json_extract(tags, '$.signals.crowdPleaser') IS NULL AND title = ?",
      ["Museum night installation"],
    );
    expect(unjudged).toBeTruthy();
    await waitFor(
      "the unjudged demo item on the board",
      () => driver.findElements(By.xpath(`//section[@aria-label="Waiting on judgement"]//button[normalize-space()="Museum night installation"]`)).then((found) => found[0]),
      DEADLINE_MS,
    );

    await (await buttonLabelled(driver, "Catalogue")).click();
    await heading(driver, "Catalogue");
    const listed = (await server.ctx.db.get<{ n: number }>("SELECT COUNT(*) AS n FROM items WHERE status <> 'archived'"))!.n;
    const cards = await waitFor(
      "the catalogue's cards",
      async () => {
        const found = await driver.findElements(By.css('[role="list"][aria-label="Catalogue"] [role="listitem"]'));
        return found.length === listed ? found : undefined;
      },
      DEADLINE_MS,
    );
    expect(cards).toHaveLength(listed);
  });
});
