import { startTestServer, type TestServer } from "@orvane/server/src/testing.ts";
import type { ItemTags } from "@orvane/shared";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { buildPageBundle, type PageBundle } from "./page-bundle.ts";
import type { StudioPage } from "./studio-page.tsx";

// The studio in Chromium against the reference server with the demo catalogue: the real store,
// the real API client and the real server, as an administrator and as the accounts kept out.

const DEADLINE_MS = 90_000;

let bundle: PageBundle;
let server: TestServer;

beforeAll(async () => {
  bundle = await buildPageBundle("./studio-page.tsx", "studio under test");
  server = await startTestServer({ allowedOrigins: [bundle.origin], demoCatalogue: true });
});

afterEach(async () => {
  await bundle?.closeBrowsers();
});

afterAll(async () => {
  await bundle?.close();
  await server?.close();
});

async function openPage(section?: string): Promise<Page> {
  const context = await bundle.launch({ width: 1280, height: 900 });
  const page = await context.newPage();
  const query = new URLSearchParams({ server: server.baseUrl, ...(section ? { section } : {}) });
  await page.goto(`${bundle.origin}/?${query.toString()}`);
  return page;
}

async function tagsOf(title: string): Promise<ItemTags> {
  const row = (await server.ctx.db.get<{ tags: string }>("SELECT tags FROM items WHERE title = ?", [title]))!;
  return JSON.parse(row.tags) as ItemTags;
}

describe("the studio in a browser", () => {
  it("lets an administrator judge from the board, create an item and find it by its summary", async () => {
    const page = await openPage();
    const admin = server.accounts.admin!;
    await page.getByLabel("Email").fill(admin.email);
    await page.getByLabel("Password", { exact: true }).fill(admin.password);
    await page.getByRole("button", { name: "Sign in" }).click();

    const rail = page.getByRole("navigation", { name: "Library" });
    await rail.getByRole("button", { name: "Needs attention" }).click({ timeout: DEADLINE_MS });
    const waiting = page.getByRole("region", { name: "Waiting on judgement" });
    const unjudged = waiting.getByRole("button", { name: "Museum night installation" });
    await unjudged.waitFor({ timeout: DEADLINE_MS });
    const before = await tagsOf("Museum night installation");

    await unjudged.click();
    const dialog = page.getByRole("dialog");
    await dialog.getByRole("heading", { name: "Museum night installation" }).waitFor();
    await dialog.getByRole("group", { name: "Crowd pleaser" }).getByRole("button", { name: "4" }).click();
    await dialog.getByRole("button", { name: "Save judgement" }).click();
    await dialog.waitFor({ state: "detached", timeout: DEADLINE_MS });
    await page.getByRole("button", { name: "Refresh" }).click();
    await expect.poll(() => unjudged.count(), { timeout: DEADLINE_MS }).toBe(0);
    await page.getByRole("button", { name: "Refresh" }).waitFor({ timeout: DEADLINE_MS });
    expect(await tagsOf("Museum night installation")).toEqual({ ...before, signals: { ...before.signals, crowdPleaser: 4 } });

    await rail.getByRole("button", { name: "Catalogue" }).click();
    const grid = page.getByRole("list", { name: "Catalogue" });
    await grid.waitFor({ timeout: DEADLINE_MS });
    await page.getByRole("button", { name: "Add an item" }).click();
    await page.getByLabel("Name").fill("  Quayside night walkthrough ");
    await page.getByRole("button", { name: "Create and open" }).click();
    await page.getByRole("dialog").waitFor({ state: "detached", timeout: DEADLINE_MS });
    const created = await server.ctx.db.get<{ id: string; status: string }>("SELECT id, status FROM items WHERE title = ?", [
      "Quayside night walkthrough",
    ]);
    expect(created?.status).toBe("draft");

    // The new item opens in the editor, where its summary is written; the catalogue reads it again on return.
    await page.getByLabel("Summary").fill("Lanterns along the harbour wall after dark.");
    await page.getByRole("button", { name: "Save changes" }).click();
    await page.getByText("Saved. Reps pick this up on their next sync.").waitFor({ timeout: DEADLINE_MS });
    await page.getByRole("button", { name: "Back to the catalogue" }).click();
    await page.getByRole("button", { name: "Drafts" }).click();
    await page.getByRole("searchbox", { name: "Search the catalogue" }).fill("LANTERNS");
    await expect
      .poll(() => grid.getByRole("button").evaluateAll((cards) => cards.map((card) => card.getAttribute("aria-label"))), {
        timeout: DEADLINE_MS,
      })
      .toEqual(["Quayside night walkthrough"]);
  });

  it.each([
    { key: "rep", section: "studio:attention" },
    { key: "operator", section: "studio:library" },
  ])("keeps the $key out: no studio in the rail, and the lock on $section", async ({ key, section }) => {
    const page = await openPage(section);
    const account = server.accounts[key]!;
    await page.waitForFunction(() => "studioPage" in window);
    await page.evaluate(
      ({ email, password }) => (window as unknown as { studioPage: StudioPage }).studioPage.store.signIn(email, password, "Studio test"),
      { email: account.email, password: account.password },
    );
    await page.getByRole("heading", { name: "The studio is not part of your account" }).waitFor({ timeout: DEADLINE_MS });
    const rail = page.getByRole("navigation", { name: "Library" });
    expect(await rail.getByRole("heading", { name: "Studio" }).count()).toBe(0);
    expect(await rail.getByRole("button", { name: "Needs attention" }).count()).toBe(0);
    expect(await page.getByRole("heading", { name: "Catalogue" }).count()).toBe(0);
  });
});
