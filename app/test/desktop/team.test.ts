import { ROLE_LABELS } from "@orvane/shared";
import { seedDemoAccounts } from "@orvane/server/src/demo/workspace.ts";
import { By } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { waitFor } from "../../../test-support/desktop-session.ts";
import { DEADLINE_MS, startAppSession, type AppSession } from "./app-session.ts";

// The workspace's owner opens the studio's team section in the desktop app and finds every demo
// account there under its role.

let app: AppSession;

beforeAll(async () => {
  app = await startAppSession({ demoCatalogue: false });
});

afterAll(async () => {
  await app?.stop();
});

describe("the team section in the desktop app", () => {
  it("shows the super admin every demo account with its role", async () => {
    const { driver, server } = app;
    const accounts = await seedDemoAccounts(server.ctx, {}, true);
    const owner = accounts.find((account) => account.role === "super_admin")!;

    const email = await waitFor("the sign-in form", () => driver.findElements(By.id("login-email")).then((found) => found[0]), DEADLINE_MS);
    await email.sendKeys(owner.email);
    await driver.findElement(By.id("login-password")).sendKeys(owner.password!);
    await driver.findElement(By.css("button[type=submit]")).click();

    const team = await waitFor(
      'the rail entry "Team"',
      () =>
        driver
          .findElements(By.xpath(`//nav//*[(self::button or self::a) and (normalize-space()="Team" or @aria-label="Team" or .//span[normalize-space()="Team"])]`))
          .then((found) => found[0]),
      DEADLINE_MS,
    );
    await team.click();

    for (const account of accounts) {
      const row = await waitFor(
        `the row of ${account.email}`,
        () => driver.findElements(By.xpath(`//tr[.//*[normalize-space()=${JSON.stringify(account.email)}]]`)).then((found) => found[0]),
        DEADLINE_MS,
      );
      const badges = await row.findElements(By.css(".badge"));
      const labels = await Promise.all(badges.map((badge) => badge.getText()));
      expect(labels[0], account.email).toBe(ROLE_LABELS[account.role]);
    }
  });
});
