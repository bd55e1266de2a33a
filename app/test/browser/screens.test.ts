import { mkdtemp, rm } from "node:fs/promises";
import type { Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { startTestServer, type TestServer } from "@orvane/server/src/testing.ts";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { build } from "vite";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { SERVER_UNREACHABLE } from "../../src/api/client.ts";
import { LOCKOUT_WARNING } from "../../src/features/LoginScreen.tsx";
import { startServerRelay, type ServerRelay } from "../../src/state/testing/server-relay.ts";
import { blockingViolations } from "./axe.ts";
import { startChromium } from "./chromium.ts";
import { serveFolder } from "./page-bundle.ts";

// The built bundle, served the way a plain web server would, against the reference server with
// the demo catalogue. Each test starts from a fresh browser context, so nothing is on the laptop.

const appRoot = fileURLToPath(new URL("../..", import.meta.url));
const DEADLINE_MS = 90_000;
/** The smallest still the studio takes: one navy pixel. */
const ONE_PIXEL_PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGNgYGAAAAAEAAGjChXjAAAAAElFTkSuQmCC",
  "base64",
);

let bundleDir: string;
let files: Server;
let origin: string;
let server: TestServer;
let browser: Browser;
// The app is built to reach the server through this, so a test can stop the server and bring it back.
let relay: ServerRelay;
const contexts: BrowserContext[] = [];

async function openApp(): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  contexts.push(context);
  const page = await context.newPage();
  await page.goto(`${origin}/index.html`);
  await page.getByLabel("Email").waitFor({ timeout: DEADLINE_MS });
  return page;
}

/** The colour the page painted at a point of the viewport, read back from a screenshot. */
async function paintedColourAt(page: Page, x: number, y: number): Promise<[number, number, number]> {
  const shot = (await page.screenshot()).toString("base64");
  return page.evaluate(
    async ({ shot, x, y }) => {
      const image = new Image();
      image.src = `data:image/png;base64,${shot}`;
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext("2d")!;
      context.drawImage(image, 0, 0);
      const [r, g, b] = context.getImageData(x, y, 1, 1).data;
      return [r!, g!, b!] as [number, number, number];
    },
    { shot, x, y },
  );
}

/**
 * Presses Tab (or Shift+Tab) until the focused element's accessible name matches, as a keyboard
 * user would; fails when a whole round of the page's tab stops never reaches it.
 */
async function tabTo(page: Page, name: RegExp, key: "Tab" | "Shift+Tab" = "Tab"): Promise<void> {
  for (let press = 0; press < 150; press += 1) {
    await page.keyboard.press(key);
    const focused = await page.evaluate(() => {
      const element = document.activeElement as HTMLElement | null;
      const label = element && "labels" in element ? (element.labels as NodeListOf<HTMLLabelElement> | null)?.[0]?.innerText : undefined;
      return element?.getAttribute("aria-label") ?? label ?? element?.innerText ?? "";
    });
    if (name.test(focused.trim())) return;
  }
  throw new Error(`the keyboard never reached ${name}`);
}

/** Counts every press of a pointer on the page, from its first script on. */
async function countPointerPresses(page: Page): Promise<() => Promise<number>> {
  await page.addInitScript(() => {
    const seen = { presses: 0 };
    Object.assign(window, { pointerPresses: seen });
    for (const type of ["pointerdown", "mousedown", "touchstart"]) {
      window.addEventListener(type, () => (seen.presses += 1), { capture: true });
    }
  });
  return () => page.evaluate(() => (window as unknown as { pointerPresses: { presses: number } }).pointerPresses.presses);
}

/** A fresh page whose pointer presses are counted from its first script on. */
async function openCountingPresses(): Promise<{ page: Page; pointerPresses: () => Promise<number> }> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  contexts.push(context);
  const page = await context.newPage();
  const pointerPresses = await countPointerPresses(page);
  await page.goto(`${origin}/index.html`);
  await page.getByLabel("Email").waitFor({ timeout: DEADLINE_MS });
  return { page, pointerPresses };
}

/** Signs in from the sign-in screen's first field, with keys alone. */
async function typeSignIn(page: Page, email: string, password: string): Promise<void> {
  await page.keyboard.type(email);
  await page.keyboard.press("Tab");
  await page.keyboard.type(password);
  await page.keyboard.press("Enter");
}

async function signIn(page: Page, email: string, password: string): Promise<void> {
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Password", { exact: true }).fill(password);
  await page.getByRole("button", { name: "Sign in" }).click();
}

beforeAll(async () => {
  // The page's origin must be known before the server starts (it is an allowed CORS origin),
  // and the server's address before the bundle is built (it is a build setting).
  bundleDir = await mkdtemp(join(tmpdir(), "screens-bundle-"));
  files = await serveFolder(bundleDir);
  origin = `http://127.0.0.1:${(files.address() as AddressInfo).port}`;
  server = await startTestServer({
    accounts: {
      rep: { role: "rep", name: "Leila Haddad", email: "rep@example.com" },
      newcomer: { role: "rep", name: "Noor Aziz", email: "noor@example.com", mustChangePassword: true },
      admin: { role: "admin", name: "Alex Admin", email: "alex@example.com" },
    },
    allowedOrigins: [origin],
    demoCatalogue: true,
  });
  relay = await startServerRelay(server.baseUrl);
  await build({
    root: appRoot,
    configFile: join(appRoot, "vite.config.ts"),
    logLevel: "silent",
    define: { __LIBRARY_SERVER_URL__: JSON.stringify(relay.baseUrl) },
    build: { outDir: bundleDir, emptyOutDir: true },
  });
  browser = await startChromium();
});

afterEach(async () => {
  for (const context of contexts.splice(0)) await context.close();
});

afterAll(async () => {
  await browser?.close();
  await relay?.close();
  await server?.close();
  files?.closeAllConnections();
  await new Promise((resolve) => files?.close(resolve));
  if (bundleDir) await rm(bundleDir, { recursive: true, force: true });
});

describe("first screens in a browser", () => {
  it("signs the demo rep in, passes the gate once the portfolio is here, and shows the grid with covers on navy to the page's end", async () => {
    const page = await openApp();
    await signIn(page, "rep@example.com", server.accounts.rep!.password);

    await page.getByRole("heading", { name: "Getting this laptop ready" }).waitFor({ timeout: DEADLINE_MS });
    const grid = page.getByRole("list", { name: "Library" });
    await grid.waitFor({ timeout: DEADLINE_MS });
    await expect.poll(() => grid.locator("img.cover__image").count(), { timeout: DEADLINE_MS }).toBeGreaterThan(0);

    const published = (await server.ctx.db.get<{ n: number }>("SELECT COUNT(*) AS n FROM items WHERE status = 'published'"))!;
    expect(await grid.getByRole("listitem").count()).toBe(published.n);
    await expect
      .poll(() => page.getByRole("button", { name: "Everything in the catalogue is here" }).count(), { timeout: DEADLINE_MS })
      .toBe(1);

    // Scrolled to its end, the page below the first screenful is the screen's navy, not a black band.
    await page.setViewportSize({ width: 1280, height: 500 });
    const scrolled = await page.evaluate(() => {
      window.scrollTo(0, document.documentElement.scrollHeight);
      return window.scrollY;
    });
    expect(scrolled).toBeGreaterThan(0);
    // The right edge holds no card, so what shows there is the page itself.
    expect(await paintedColourAt(page, 1276, 496)).toEqual([0, 10, 25]);

    // The studio's confirmations are banners laid out as a column, whichever sheet the bundle loads last.
    const confirmationDisplay = await page.evaluate(() => {
      const probe = document.createElement("div");
      probe.className = "banner banner--warn item-editor__confirm";
      document.body.append(probe);
      const display = getComputedStyle(probe).display;
      probe.remove();
      return display;
    });
    expect(confirmationDisplay).toBe("grid");
  });

  it("keeps the address after a wrong password, empties the password, and warns of the lock-out on the third", async () => {
    const refusal = await fetch(`${server.baseUrl}/api/auth/login`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ email: "rep@example.com", password: "Not-The-Password-1", deviceName: "Probe", platform: "web", appVersion: "0.1.28" }),
    });
    const sentence = ((await refusal.json()) as { error: string }).error;

    const page = await openApp();
    const password = page.getByLabel("Password", { exact: true });
    for (let attempt = 1; attempt <= 3; attempt += 1) {
      await password.fill("Not-The-Password-1");
      if (attempt === 1) await page.getByLabel("Email").fill("rep@example.com");
      await page.getByRole("button", { name: "Sign in" }).click();
      const banner = page.getByRole("alert");
      await banner.waitFor({ timeout: DEADLINE_MS });
      await expect.poll(() => password.inputValue(), { timeout: DEADLINE_MS }).toBe("");
      expect(await banner.textContent()).toBe(sentence);
      expect(await page.getByLabel("Email").inputValue()).toBe("rep@example.com");
      expect(await page.getByText("Loading the portfolio…").count()).toBe(0);
      expect(await page.getByText(LOCKOUT_WARNING).count()).toBe(attempt === 3 ? 1 : 0);
    }
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe("login-password");
  });

  it("says the server cannot be reached while it is stopped, and clears that by itself once it is back", async () => {
    const page = await openApp();
    await signIn(page, "rep@example.com", server.accounts.rep!.password);
    const upToDate = page.getByRole("button", { name: "Everything in the catalogue is here" });
    await upToDate.waitFor({ timeout: DEADLINE_MS });

    await relay.stop();
    try {
      await upToDate.click();
      await page.getByRole("button", { name: /^Cannot reach the library server last reached just now$/ }).waitFor({ timeout: DEADLINE_MS });
      await page.getByText(SERVER_UNREACHABLE).waitFor({ timeout: DEADLINE_MS });
    } finally {
      await relay.resume();
    }
    await upToDate.waitFor({ timeout: DEADLINE_MS });
    expect(await page.getByText(SERVER_UNREACHABLE).count()).toBe(0);
  });

  it("says in a sentence what to do when the files cannot be fetched, on a gate that passes the accessibility check", async () => {
    const page = await openApp();
    // Every file request fails the way a dropped connection does; the rest of the server answers.
    await page.route(/\/files\//, (route) => route.abort("internetdisconnected"));
    await signIn(page, "rep@example.com", server.accounts.rep!.password);
    await page.getByRole("heading", { name: "Some of the portfolio is missing" }).waitFor({ timeout: DEADLINE_MS });

    const failures = page.locator(".failure-box li .faint");
    expect(await failures.first().textContent()).toBe("The connection dropped before the file arrived. Check this laptop’s network, then try again.");
    expect(await page.getByText(/network error/).count()).toBe(0);
    expect(await blockingViolations(page, "stalled gate")).toEqual([]);
  });

  it("takes an account on an administrator's password through the first-password screen", async () => {
    const page = await openApp();
    await signIn(page, "noor@example.com", server.accounts.newcomer!.password);
    await page.getByText("Noor Aziz, an administrator set the password", { exact: false }).waitFor({ timeout: DEADLINE_MS });
    expect(await blockingViolations(page, "first password")).toEqual([]);

    await page.getByLabel("The password you just used").fill(server.accounts.newcomer!.password);
    await page.getByLabel("Your new password", { exact: true }).fill("Lantern-Orchard-73");
    await page.getByLabel("Your new password again").fill("Lantern-Orchard-73");
    await page.getByRole("button", { name: "Save and continue" }).click();

    await page.getByRole("heading", { name: "Getting this laptop ready" }).or(page.getByRole("list", { name: "Library" })).first().waitFor({ timeout: DEADLINE_MS });
    expect(await page.getByText("Choose your password").count()).toBe(0);
  });
});

describe("every screen for everybody", () => {
  it("has no serious or critical WCAG 2.2 AA violation on any screen a rep reaches", async () => {
    const found: string[] = [];
    const page = await openApp();
    found.push(...(await blockingViolations(page, "sign-in")));

    await signIn(page, "rep@example.com", server.accounts.rep!.password);
    const grid = page.getByRole("list", { name: "Library" });
    await grid.waitFor({ timeout: DEADLINE_MS });
    await page.getByRole("button", { name: "Everything in the catalogue is here" }).waitFor({ timeout: DEADLINE_MS });
    found.push(...(await blockingViolations(page, "library")));

    await page.getByRole("button", { name: "More" }).click();
    found.push(...(await blockingViolations(page, "filter panel")));
    await page.getByRole("button", { name: "More" }).click();

    await grid.getByRole("listitem").first().getByRole("button").last().click();
    await page.getByRole("button", { name: "Back" }).first().waitFor();
    found.push(...(await blockingViolations(page, "watch screen")));
    await page.getByRole("button", { name: "Back" }).first().click();

    await page.getByRole("button", { name: /^Add \d+$/ }).click();
    await page.getByRole("navigation", { name: "Library" }).getByRole("button", { name: /Run of show/ }).click();
    await page.getByRole("heading", { name: "Your run of show" }).waitFor();
    await page.getByRole("button", { name: "Suggest", exact: true }).click();
    await page.getByRole("button", { name: "Use as my run of show" }).or(page.getByRole("button", { name: /^Replace my run of show/ })).waitFor({ timeout: DEADLINE_MS });
    found.push(...(await blockingViolations(page, "run of show")));

    await page.getByRole("button", { name: /^Look at / }).first().click();
    await page.getByRole("dialog").waitFor();
    found.push(...(await blockingViolations(page, "preview")));
    await page.keyboard.press("Escape");

    await page.getByRole("button", { name: "Leila Haddad" }).click();
    await page.getByRole("dialog").waitFor();
    found.push(...(await blockingViolations(page, "change password")));
    await page.keyboard.press("Escape");

    await page.getByRole("button", { name: "Present this run of show" }).first().click();
    await page.getByRole("button", { name: "Stop" }).waitFor({ timeout: DEADLINE_MS });
    found.push(...(await blockingViolations(page, "presenter")));

    await page.getByRole("button", { name: "Stop" }).click();
    await page.getByRole("dialog", { name: "The meeting in numbers" }).waitFor({ timeout: DEADLINE_MS });
    found.push(...(await blockingViolations(page, "the meeting in numbers")));

    expect(found).toEqual([]);
  });

  it("has no serious or critical WCAG 2.2 AA violation on any screen of the studio", async () => {
    const found: string[] = [];
    const page = await openApp();
    await signIn(page, "alex@example.com", server.accounts.admin!.password);
    const rail = page.getByRole("navigation", { name: "Library" });
    await page.getByRole("list", { name: "Library" }).waitFor({ timeout: DEADLINE_MS });

    await rail.getByRole("button", { name: "Needs attention" }).click();
    await page.getByRole("region", { name: "Waiting on judgement" }).waitFor({ timeout: DEADLINE_MS });
    found.push(...(await blockingViolations(page, "needs attention")));
    await page.getByRole("region", { name: "Waiting on judgement" }).getByRole("button").first().click();
    await page.getByRole("dialog").waitFor();
    found.push(...(await blockingViolations(page, "judge")));
    await page.keyboard.press("Escape");

    await rail.getByRole("button", { name: "Catalogue" }).click();
    await page.getByRole("button", { name: "Add an item" }).waitFor({ timeout: DEADLINE_MS });
    found.push(...(await blockingViolations(page, "catalogue")));
    await page.getByRole("button", { name: "Add an item" }).click();
    await page.getByRole("dialog").waitFor();
    found.push(...(await blockingViolations(page, "new item")));
    await page.keyboard.press("Escape");
    await page.locator(".studio .media-card__main").first().click();
    await page.getByRole("region", { name: /^Editing / }).waitFor({ timeout: DEADLINE_MS });
    found.push(...(await blockingViolations(page, "item editor")));

    await rail.getByRole("button", { name: "Team" }).click();
    await page.getByRole("heading", { name: "Add somebody" }).waitFor({ timeout: DEADLINE_MS });
    found.push(...(await blockingViolations(page, "team")));
    await page.locator("button:enabled", { hasText: "Reset password" }).first().click();
    await page.getByRole("dialog").waitFor();
    found.push(...(await blockingViolations(page, "reset password")));

    expect(found).toEqual([]);
  });
});

describe("the keyboard alone", () => {
  it("takes a rep from sign-in through filtering, a run of show and a presentation to Stop without a pointer", async () => {
    const { page, pointerPresses } = await openCountingPresses();
    await typeSignIn(page, "rep@example.com", server.accounts.rep!.password);
    await page.getByRole("button", { name: "Everything in the catalogue is here" }).waitFor({ timeout: DEADLINE_MS });

    // A sector chip narrows the grid; the chip row's "Add n" queues what is shown.
    await tabTo(page, /^Healthcare\s*\d+$/);
    await page.keyboard.press("Enter");
    await expect.poll(() => page.getByRole("button", { name: /^Healthcare/ }).getAttribute("aria-pressed")).toBe("true");
    const shown = await page.getByRole("list", { name: "Library" }).getByRole("listitem").count();
    expect(shown).toBeGreaterThan(1);
    await tabTo(page, /^Add \d+$/);
    await page.keyboard.press("Enter");

    await tabTo(page, /^Run of show/, "Shift+Tab");
    await page.keyboard.press("Enter");
    const list = page.getByRole("list", { name: "Run of show" });
    await list.waitFor();
    expect(await list.getByRole("listitem").count()).toBe(shown);
    const firstTitle = (await list.getByRole("listitem").first().getByTitle(/^Look at /).getAttribute("title"))!.replace("Look at ", "");
    await tabTo(page, new RegExp(`^Reorder ${firstTitle},`));
    await page.keyboard.press("ArrowDown");
    await expect.poll(() => list.getByRole("listitem").nth(1).getByTitle(`Look at ${firstTitle}`).count()).toBe(1);

    await tabTo(page, /^Present this run of show$/);
    await page.keyboard.press("Enter");
    const cockpitRows = page.locator(".cockpit-row:not(.cockpit-row--next)");
    await cockpitRows.first().waitFor({ timeout: DEADLINE_MS });
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Cockpit");
    const current = () => page.locator(".cockpit-row--current").getAttribute("aria-label").then(async (label) => label ?? (await page.locator(".cockpit-row--current").innerText()));
    const atStart = await current();
    await page.keyboard.press("Shift+ArrowRight");
    await expect.poll(current).not.toBe(atStart);
    await page.keyboard.press("Shift+ArrowLeft");
    await expect.poll(current).toBe(atStart);

    await tabTo(page, /^Stop$/);
    await page.keyboard.press("Enter");
    await page.getByRole("search").waitFor({ timeout: DEADLINE_MS });
    expect(await page.evaluate(() => document.activeElement === document.body)).toBe(false);
    expect(await pointerPresses()).toBe(0);
  });

  it("takes an administrator through creating an item, uploading its file, publishing it and adding somebody to the team without a pointer", async () => {
    const { page, pointerPresses } = await openCountingPresses();
    await typeSignIn(page, "alex@example.com", server.accounts.admin!.password);
    await page.getByRole("button", { name: "Everything in the catalogue is here" }).waitFor({ timeout: DEADLINE_MS });

    await tabTo(page, /^Catalogue$/);
    await page.keyboard.press("Enter");
    await tabTo(page, /^Add an item$/);
    await page.keyboard.press("Enter");
    await page.getByRole("dialog").waitFor();
    await page.keyboard.type("Harbour night still");
    await page.keyboard.press("Enter");
    await page.getByRole("region", { name: "Editing Harbour night still" }).waitFor({ timeout: DEADLINE_MS });

    await tabTo(page, /^Upload the master$/);
    const chooser = page.waitForEvent("filechooser");
    await page.keyboard.press("Space");
    await (await chooser).setFiles({ name: "harbour.png", mimeType: "image/png", buffer: ONE_PIXEL_PNG });
    const publish = page.getByRole("button", { name: "Publish to reps" });
    await expect.poll(() => publish.isEnabled(), { timeout: DEADLINE_MS }).toBe(true);
    await tabTo(page, /^Publish to reps$/, "Shift+Tab");
    await page.keyboard.press("Enter");
    await expect
      .poll(async () => (await server.ctx.db.get<{ status: string }>("SELECT status FROM items WHERE title = ?", ["Harbour night still"]))?.status, { timeout: DEADLINE_MS })
      .toBe("published");

    await tabTo(page, /^Team$/, "Shift+Tab");
    await page.keyboard.press("Enter");
    await page.getByRole("heading", { name: "Add somebody" }).waitFor({ timeout: DEADLINE_MS });
    await tabTo(page, /^Name$/);
    await page.keyboard.type("Dana Field");
    await tabTo(page, /^Email$/);
    await page.keyboard.type("dana@example.com");
    await tabTo(page, /^Temporary password$/);
    await page.keyboard.type("Quarry-Lantern-48");
    await tabTo(page, /^Add$/);
    await page.keyboard.press("Enter");
    await page.getByRole("row", { name: "Dana Field" }).waitFor({ timeout: DEADLINE_MS });

    expect(await pointerPresses()).toBe(0);
  });
});
