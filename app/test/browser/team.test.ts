import { startTestServer, type TestServer } from "@orvane/server/src/testing.ts";
import type { Locator, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { buildPageBundle, type PageBundle } from "./page-bundle.ts";
import type { TeamPage } from "./team-page.tsx";

// The team panel in Chromium against the reference server, with the person it manages signing
// in through the whole app in a browser of their own.

const DEADLINE_MS = 60_000;
const VIEWPORT = { width: 1280, height: 900 };
/** Far more people than a window shows, and how many of their rows the keyboard walks through. */
const LONG_TEAM = 400;
const KEYBOARD_ROWS = 40;
const NEWCOMER = { name: "Jordan Lee", email: "jordan.lee@example.com", password: "Quiet-Harbour-Gate-52" };

let bundle: PageBundle;
let server: TestServer;

beforeAll(async () => {
  bundle = await buildPageBundle("./team-page.tsx", "team under test");
  server = await startTestServer({ allowedOrigins: [bundle.origin] });
});

afterAll(async () => {
  await bundle?.close();
  await server?.close();
});

async function openPage(view: "team" | "app"): Promise<Page> {
  const page = await (await bundle.launch(VIEWPORT)).newPage();
  await page.goto(`${bundle.origin}/index.html?view=${view}&server=${encodeURIComponent(server.baseUrl)}`);
  await page.waitForFunction(() => "teamPage" in window, null, { timeout: DEADLINE_MS });
  return page;
}

/** Whether the whole of an element is inside the window, where the person is looking. */
const inView = (locator: Locator) =>
  locator.evaluate((element) => {
    const box = element.getBoundingClientRect();
    return box.top >= 0 && box.bottom <= window.innerHeight;
  });

async function insertPeople(prefix: string, count: number): Promise<void> {
  const insert =
    "INSERT INTO users (id, email, name, role, password_hash, active, must_change_password, created_at) VALUES (?, ?, ?, 'rep', 'unusable', 1, 0, ?)";
  await server.ctx.db.transaction(async () => {
    for (let n = 0; n < count; n += 1) {
      const id = String(n).padStart(4, "0");
      const slug = prefix.toLowerCase().replace(/ /g, ".");
      await server.ctx.db.run(insert, [`usr_${slug}_${id}`, `${slug}.${id}@example.com`, `${prefix} ${id}`, new Date(Date.UTC(2026, 0, 1, 0, 0, n)).toISOString()]);
    }
  });
}

async function openTeamAsAdmin(): Promise<Page> {
  const page = await openPage("team");
  const { email, password } = server.accounts.admin!;
  const outcome = await page.evaluate(
    ({ email, password }) => (window as unknown as { teamPage: TeamPage }).teamPage.store.signIn(email, password, "Team test"),
    { email, password },
  );
  expect(outcome).toBe("signed-in");
  await page.getByRole("heading", { name: "People" }).waitFor({ timeout: DEADLINE_MS });
  return page;
}

describe("managing the team in Chromium", () => {
  it("adds a rep, resets their password, disables them mid-session and removes them by their address", async () => {
    const admin = await openTeamAsAdmin();

    await admin.getByLabel("Name").fill(NEWCOMER.name);
    await admin.getByLabel("Email").fill(NEWCOMER.email);
    await admin.getByLabel("Temporary password").fill(NEWCOMER.password);
    expect(await admin.getByLabel("Role").inputValue()).toBe("rep");
    await admin.getByRole("button", { name: "Add" }).click();
    await admin.getByRole("status").getByText(/^Added, and the account was created\./).waitFor({ timeout: DEADLINE_MS });
    const row = admin.getByRole("row", { name: NEWCOMER.name });
    await row.getByText("has not chosen a password").waitFor({ timeout: DEADLINE_MS });

    await row.getByRole("button", { name: "Reset password" }).click();
    const dialog = admin.getByRole("dialog");
    const generated = await dialog.getByLabel("New password").inputValue();
    expect(generated).toMatch(/^[^-]{5}-[^-]{5}-[^-]{5}$/);
    await dialog.getByRole("button", { name: "Set password" }).click();
    await admin
      .getByRole("status")
      .getByText(`New password set for ${NEWCOMER.name}. They need it at their next sign-in.`, { exact: false })
      .waitFor({ timeout: DEADLINE_MS });
    expect(await dialog.count()).toBe(0);

    // The rep signs in with what they were read out, and meets the screen that makes it theirs.
    const rep = await openPage("app");
    await rep.getByLabel("Email").fill(NEWCOMER.email);
    await rep.getByLabel("Password", { exact: true }).fill(generated);
    await rep.getByRole("button", { name: "Sign in" }).click();
    await rep.getByRole("heading", { name: "Choose your password" }).waitFor({ timeout: DEADLINE_MS });

    await row.getByRole("button", { name: "Disable" }).click();
    await row.getByText("disabled", { exact: true }).waitFor({ timeout: DEADLINE_MS });
    expect(await row.getByRole("button", { name: "Enable" }).count()).toBe(1);

    // Their very next call is turned away, though the token they hold has not expired, and the
    // laptop signs them out saying why.
    await rep.getByLabel("The password you just used").fill(generated);
    await rep.getByLabel("Your new password", { exact: true }).fill("Copper-Lantern-Fields-8");
    await rep.getByLabel("Your new password again").fill("Copper-Lantern-Fields-8");
    await rep.getByRole("button", { name: "Save and continue" }).click();
    await rep.getByRole("status").getByText("This account has been disabled. Ask an administrator to let you back in.").waitFor({ timeout: DEADLINE_MS });
    await rep.getByRole("button", { name: "Sign in" }).waitFor({ timeout: DEADLINE_MS });

    await row.getByRole("button", { name: "Remove" }).click();
    const confirm = admin.getByLabel("Type the email address to confirm removing this account");
    const removeForEver = admin.getByRole("button", { name: "Remove for ever" });
    await confirm.fill(NEWCOMER.email.slice(0, -1));
    expect(await removeForEver.isDisabled()).toBe(true);
    await confirm.fill(`${NEWCOMER.email.toUpperCase()} `);
    await removeForEver.click();
    await admin
      .getByRole("status")
      .getByText(`${NEWCOMER.name} is removed from the workspace. 1 laptop was signed out, so they stop working immediately.`, { exact: false })
      .waitFor({ timeout: DEADLINE_MS });
    await expect.poll(() => row.count(), { timeout: DEADLINE_MS }).toBe(0);
    expect(await server.ctx.db.get("SELECT COUNT(*) AS n FROM users WHERE email = ?", [NEWCOMER.email])).toEqual({ n: 0 });
  });

  it("tells an admin, over the owner's disabled Remove, why it is not offered", async () => {
    const admin = await openTeamAsAdmin();
    const owner = admin.getByRole("row", { name: server.accounts.superAdmin!.name });
    const remove = owner.getByRole("button", { name: "Remove" });
    expect(await remove.isDisabled()).toBe(true);
    await remove.hover({ force: true });
    const tooltip = admin.getByRole("tooltip");
    await tooltip.waitFor({ timeout: DEADLINE_MS });
    expect(await tooltip.textContent()).toBe("You cannot remove the account of super admin. Only a role above them can.");
  });

  it("draws a long team only near the window, walks it in order from the keyboard and keeps its columns still", async () => {
    await insertPeople("Long Team", LONG_TEAM);
    const admin = await openTeamAsAdmin();
    const drawnRows = admin.locator("tbody tr[data-index]");
    await drawnRows.first().waitFor({ timeout: DEADLINE_MS });
    expect(await drawnRows.count()).toBeLessThan(100);
    const columnWidths = () => admin.locator("thead th").evaluateAll((cells) => cells.map((cell) => cell.getBoundingClientRect().width));
    const widthsAtTop = await columnWidths();
    // The table's own order, as the store holds it, is the order the keyboard must walk.
    const names = await admin.evaluate(() =>
      (window as unknown as { teamPage: TeamPage }).teamPage.store.state.studio.team.data!.map((person) => person.name),
    );
    const firstLong = names.findIndex((name) => name.startsWith("Long Team"));
    const rowOfFocus = () =>
      admin.evaluate(() => Number(document.activeElement?.closest("tr")?.getAttribute("data-index") ?? Number.NaN));

    await admin.getByRole("row", { name: names[firstLong]! }).getByRole("button", { name: "Reset password" }).focus();
    const visited = [await rowOfFocus()];
    for (let press = 0; press < KEYBOARD_ROWS * 3; press += 1) {
      await admin.keyboard.press("Tab");
      visited.push(await rowOfFocus());
    }
    // Three buttons a row, row after row, past the rows drawn when the walk began.
    expect(visited).toEqual(visited.map((_, press) => firstLong + Math.floor(press / 3)));

    await admin.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await admin.getByRole("row", { name: names.at(-1)! }).waitFor({ timeout: DEADLINE_MS });
    expect(await admin.getByRole("row", { name: names[0]! }).count()).toBe(0);
    expect(await columnWidths()).toEqual(widthsAtTop);
  });

  it("answers Set password and Remove for ever where the person is, far down a long team", async () => {
    await insertPeople("Far Row", 80);
    const admin = await openTeamAsAdmin();
    const last = await admin.evaluate(() => (window as unknown as { teamPage: TeamPage }).teamPage.store.state.studio.team.data!.at(-1)!);
    const toTheEnd = async () => {
      await admin.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      const row = admin.getByRole("row", { name: last.name });
      await row.waitFor({ timeout: DEADLINE_MS });
      return row;
    };

    await (await toTheEnd()).getByRole("button", { name: "Reset password" }).click();
    await admin.getByRole("dialog").getByRole("button", { name: "Set password" }).click();
    const passwordSet = admin.getByRole("status").getByText(`New password set for ${last.name}.`, { exact: false });
    await passwordSet.waitFor({ timeout: DEADLINE_MS });
    await expect.poll(() => inView(passwordSet), { timeout: DEADLINE_MS }).toBe(true);

    await (await toTheEnd()).getByRole("button", { name: "Remove" }).click();
    const confirm = admin.getByLabel("Type the email address to confirm removing this account");
    await expect.poll(() => inView(confirm), { timeout: DEADLINE_MS }).toBe(true);
    await confirm.fill(last.email);
    await admin.getByRole("button", { name: "Remove for ever" }).click();
    const removed = admin.getByRole("status").getByText(`${last.name} is removed from the workspace.`, { exact: false });
    await removed.waitFor({ timeout: DEADLINE_MS });
    await expect.poll(() => inView(removed), { timeout: DEADLINE_MS }).toBe(true);
  });

  it("keeps the fields of Add somebody on one line while refusals show under some of them", async () => {
    const admin = await openTeamAsAdmin();
    await admin.getByRole("button", { name: "Add" }).click();
    await admin.getByText("A name is required").waitFor({ timeout: DEADLINE_MS });
    await admin.getByText("An email is required").waitFor({ timeout: DEADLINE_MS });

    const tops = await Promise.all(
      ["Name", "Email", "Temporary password", "Role"].map(async (label) => (await admin.getByLabel(label, { exact: true }).boundingBox())!.y),
    );
    expect(tops.every((top) => top === tops[0])).toBe(true);
  });
});
