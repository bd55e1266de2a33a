import { mkdtemp, rm } from "node:fs/promises";
import type { Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { startTestServer, type TestServer } from "@orvane/server/src/testing.ts";
import type { ItemTags } from "@orvane/shared";
import type { Browser, BrowserContext, Locator, Page } from "playwright-core";
import { build } from "vite";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { startChromium } from "./chromium.ts";
import { serveFolder } from "./page-bundle.ts";

// The built bundle against the reference server with the demo catalogue: the filters a rep
// narrows the library with, and the values an administrator adds to and removes from them.

const appRoot = fileURLToPath(new URL("../..", import.meta.url));
const DEADLINE_MS = 90_000;

let bundleDir: string;
let files: Server;
let origin: string;
let server: TestServer;
let browser: Browser;
const contexts: BrowserContext[] = [];

async function openSignedIn(account: "rep" | "admin"): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  contexts.push(context);
  const page = await context.newPage();
  await page.goto(`${origin}/index.html`);
  await page.getByLabel("Email").fill(server.accounts[account]!.email);
  await page.getByLabel("Password", { exact: true }).fill(server.accounts[account]!.password);
  await page.getByRole("button", { name: "Sign in" }).click();
  await grid(page).waitFor({ timeout: DEADLINE_MS });
  return page;
}

const grid = (page: Page) => page.getByRole("list", { name: "Library" });
const facet = (page: Page, name: string) => page.getByRole("region", { name: "More filters" }).getByRole("group", { name });
const count = (chip: Locator) => chip.locator(".chip__count").textContent().then(Number);
/** The app parks an element's title while the pointer is over it, to draw the tooltip itself. */
const tooltipOf = async (element: Locator) =>
  (await element.getAttribute("title")) ?? (await element.getAttribute("data-tooltip-title"));

async function adminToken(): Promise<string> {
  const admin = server.accounts.admin!;
  const login = await fetch(`${server.baseUrl}/api/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email: admin.email, password: admin.password, deviceName: "Test probe", platform: "web" }),
  });
  return ((await login.json()) as { accessToken: string }).accessToken;
}

/** What the studio would do: a workspace region, worn by one published item. */
async function tagOneItemWith(region: string): Promise<void> {
  const headers = { authorization: `Bearer ${await adminToken()}`, "content-type": "application/json" };
  const added = await fetch(`${server.baseUrl}/api/facets`, { method: "POST", headers, body: JSON.stringify({ facet: "regions", value: region }) });
  const { value } = (await added.json()) as { value: string };
  const { id } = (await server.ctx.db.get<{ id: string }>("SELECT id FROM items WHERE status = 'published' LIMIT 1"))!;
  const { tags } = (await (await fetch(`${server.baseUrl}/api/items/${id}`, { headers })).json()) as { tags: ItemTags };
  const patched = await fetch(`${server.baseUrl}/api/items/${id}`, {
    method: "PATCH",
    headers,
    body: JSON.stringify({ tags: { ...tags, facets: { ...tags.facets, regions: [...tags.facets.regions, value] } } }),
  });
  expect(patched.status).toBe(200);
}

beforeAll(async () => {
  bundleDir = await mkdtemp(join(tmpdir(), "filters-bundle-"));
  files = await serveFolder(bundleDir);
  origin = `http://127.0.0.1:${(files.address() as AddressInfo).port}`;
  server = await startTestServer({
    accounts: {
      rep: { role: "rep", name: "Leila Haddad", email: "rep@example.com" },
      admin: { role: "admin", name: "Alex Admin", email: "admin@example.com" },
    },
    allowedOrigins: [origin],
    demoCatalogue: true,
  });
  await build({
    root: appRoot,
    configFile: join(appRoot, "vite.config.ts"),
    logLevel: "silent",
    define: { __LIBRARY_SERVER_URL__: JSON.stringify(server.baseUrl) },
    build: { outDir: bundleDir, emptyOutDir: true },
  });
  browser = await startChromium();
});

afterEach(async () => {
  for (const context of contexts.splice(0)) await context.close();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  files?.closeAllConnections();
  await new Promise((resolve) => files?.close(resolve));
  if (bundleDir) await rm(bundleDir, { recursive: true, force: true });
});

describe("filters in a browser", () => {
  it("narrows by chip and panel, and every count is the number of cards its click gives", async () => {
    const page = await openSignedIn("rep");
    const cards = grid(page).getByRole("listitem");
    const chipRow = page.getByRole("group", { name: "Filter the portfolio" });
    const all = await cards.count();
    expect(await count(chipRow.getByRole("button", { name: /^All/ }))).toBe(all);

    const sector = chipRow.getByRole("button", { pressed: false }).nth(0);
    const sectorCount = await count(sector);
    await sector.click();
    await expect.poll(() => cards.count()).toBe(sectorCount);
    expect(sectorCount).toBeLessThan(all);

    await page.getByRole("button", { name: "More" }).click();
    // Within the chip row's sector: each facet is counted with its own filter lifted, so picking
    // a chip and picking it again brings the sector's cards back.
    for (const name of ["Service line", "Region"]) {
      const live = facet(page, name).locator("button.chip:not([disabled])");
      const offered = await live.count();
      expect(offered).toBeGreaterThan(0);
      for (let index = 0; index < offered; index += 1) {
        const chip = live.nth(index);
        const shown = await count(chip);
        await chip.click();
        await expect.poll(() => cards.count(), { message: `${name} chip ${await chip.textContent()}` }).toBe(shown);
        await chip.click();
        await expect.poll(() => cards.count()).toBe(sectorCount);
      }
    }
    // Another sector in the panel replaces the chip row's one, and delivers its own count.
    const otherSector = facet(page, "Sector").getByRole("button", { pressed: false, disabled: false }).first();
    const otherCount = await count(otherSector);
    await otherSector.click();
    await expect.poll(() => cards.count()).toBe(otherCount);

    await page.getByLabel("Crowd pleaser at least").selectOption("5");
    await expect.poll(() => cards.count()).toBeLessThan(sectorCount);
    await page.getByRole("button", { name: "Reset these" }).click();
    await expect.poll(() => cards.count()).toBe(all);
    await page.getByRole("button", { name: "Done" }).click();
    expect(await page.getByRole("region", { name: "More filters" }).count()).toBe(0);
  });

  it("lets an administrator add a region, see it dead at 0 and remove it, and shows the refusal for a worn one", async () => {
    await tagOneItemWith("Atlantis");
    const page = await openSignedIn("admin");
    await page.getByRole("button", { name: "More" }).click();
    const region = facet(page, "Region");

    await region.getByRole("button", { name: "Add" }).click();
    await region.getByRole("textbox", { name: "New region" }).fill("  Levant Coast ");
    await region.getByRole("textbox", { name: "New region" }).press("Enter");
    const levant = region.getByRole("button", { name: "Levant Coast 0" });
    await levant.waitFor({ timeout: DEADLINE_MS });
    expect(await levant.isDisabled()).toBe(true);
    expect(await tooltipOf(levant)).toBe("Nothing in the catalogue is tagged with this yet");
    await page.getByText("Added “Levant Coast”.").waitFor({ timeout: DEADLINE_MS });

    await region.getByRole("button", { name: "Remove Levant Coast" }).click();
    await page.getByText("Removed “Levant Coast”.").waitFor({ timeout: DEADLINE_MS });
    await expect.poll(() => levant.count()).toBe(0);

    const atlantis = region.getByRole("button", { name: "Atlantis 1" });
    expect(await tooltipOf(atlantis)).toBe("Added by this workspace");
    await region.getByRole("button", { name: "Remove Atlantis" }).click();
    await page.getByText("“atlantis” cannot be removed: 1 item still carries it. Take it off that item first.").waitFor({ timeout: DEADLINE_MS });
    expect(await atlantis.count()).toBe(1);
  });
});
