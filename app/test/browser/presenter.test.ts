import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { blockingViolations } from "./axe.ts";
import { buildPageBundle, type PageBundle } from "./page-bundle.ts";
import type { PresenterPage } from "./presenter-page.tsx";

// The presenter screen built as the app is built and laid out by Chromium: a window presenting
// a run of show far longer than the screen, on the in-memory platform with either layout.

const DEADLINE_MS = 30_000;
const VIEWPORT = { width: 1280, height: 800 };
const COCKPIT_WIDTH = 380;
const ROWS = 30;

let bundle: PageBundle;

beforeAll(async () => {
  bundle = await buildPageBundle("./presenter-page.tsx", "presenter under test");
});

afterEach(() => bundle.closeBrowsers());

afterAll(() => bundle?.close());

async function openPresenter(layout: "two-window" | "single"): Promise<Page> {
  const browser = await bundle.launch(VIEWPORT);
  const page = await browser.newPage();
  await page.goto(`${bundle.origin}/index.html?layout=${layout}&rows=${ROWS}`);
  await page.getByRole("button", { name: "Stop" }).waitFor({ timeout: DEADLINE_MS });
  return page;
}

const storeIndex = (page: Page) =>
  page.evaluate(() => (window as unknown as { presenterPage: PresenterPage }).presenterPage.store.state.presenting.index);

describe("the presenter screen in Chromium", () => {
  it("keeps the cockpit a 380 px column whose list scrolls while its controls stay on screen", async () => {
    const page = await openPresenter("two-window");
    const cockpit = await page.getByRole("complementary", { name: "Cockpit" }).boundingBox();
    const preview = await page.getByRole("region", { name: "Stage preview" }).boundingBox();
    expect(cockpit).toEqual({ x: VIEWPORT.width - COCKPIT_WIDTH, y: 0, width: COCKPIT_WIDTH, height: VIEWPORT.height });
    expect(preview).toEqual({ x: 0, y: 0, width: VIEWPORT.width - COCKPIT_WIDTH, height: VIEWPORT.height });

    // The window itself never scrolls: only the list does, and the foot rows stay in reach.
    expect(await page.evaluate(() => document.scrollingElement!.scrollHeight)).toBe(VIEWPORT.height);
    const stop = await page.getByRole("button", { name: "Stop" }).boundingBox();
    expect(stop!.y + stop!.height).toBeLessThanOrEqual(VIEWPORT.height);

    const last = page.getByRole("list", { name: "Run of show" }).locator(".cockpit-row").nth(ROWS - 1);
    await last.click();
    await expect.poll(() => storeIndex(page), { timeout: DEADLINE_MS }).toBe(ROWS - 1);
    await expect.poll(() => last.getAttribute("aria-current"), { timeout: DEADLINE_MS }).toBe("true");
    expect(await page.getByText(`Walkthrough ${ROWS}`, { exact: true }).first().isVisible()).toBe(true);
  });

  it("draws the Stage beside the cockpit in one window, with a note the pointer passes through", async () => {
    const page = await openPresenter("single");
    const stage = await page.getByRole("region", { name: "Stage", exact: true }).boundingBox();
    expect(stage).toEqual({ x: 0, y: 0, width: VIEWPORT.width - COCKPIT_WIDTH, height: VIEWPORT.height });

    const note = page.getByText("browser mode · the cockpit is on the same screen and will be shared with the client");
    const box = (await note.boundingBox())!;
    expect(box.x).toBeLessThan(40);
    expect(VIEWPORT.height - (box.y + box.height)).toBeLessThan(40);

    // A click on the note lands on the picture beneath it, which zooms.
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.getByText("zoomed", { exact: true }).waitFor({ timeout: DEADLINE_MS });
  });

  it.each(["two-window", "single"] as const)("has no serious or critical WCAG 2.2 AA violation in the %s layout, and says what is on the Stage", async (layout) => {
    const page = await openPresenter(layout);
    expect(await blockingViolations(page, layout)).toEqual([]);
    const said = page.getByRole("complementary", { name: "Cockpit" }).getByRole("status").filter({ hasText: /^On the Stage/ });
    expect(await said.textContent()).toBe("On the Stage: “Walkthrough 1”. Up next: “Walkthrough 2”.");
    await page.keyboard.press("Shift+ArrowRight");
    await expect.poll(() => said.textContent(), { timeout: DEADLINE_MS }).toBe("On the Stage: “Walkthrough 2”. Up next: “Walkthrough 3”.");
  });

  it("keeps the keys panel, the private look and the pointer as usable as the rest of the cockpit", async () => {
    const page = await openPresenter("two-window");
    await page.getByRole("button", { name: "Keys", exact: true }).click();
    await page.getByRole("dialog").waitFor({ timeout: DEADLINE_MS });
    expect(await blockingViolations(page, "keys panel")).toEqual([]);
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Look at Walkthrough 2 privately" }).click();
    await page.getByRole("button", { name: "Show on the Stage" }).waitFor({ timeout: DEADLINE_MS });
    expect(await blockingViolations(page, "look ahead")).toEqual([]);
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Pointer off" }).click();
    await page.getByRole("button", { name: "Pointer on" }).waitFor({ timeout: DEADLINE_MS });
    expect(await blockingViolations(page, "pointer on")).toEqual([]);
  });

  it("sends the Stage where the rep points in its copy, once the pointer key turned it on, and a dragged region", async () => {
    const page = await openPresenter("two-window");
    const pointers = () =>
      page.evaluate(() => (window as unknown as { presenterPage: PresenterPage }).presenterPage.store.platform as unknown as { pointers: unknown[] }).then((platform) => platform.pointers);
    const copy = page.getByRole("img", { name: "What the client sees" });
    const box = (await copy.boundingBox())!;
    // Off until the rep turns it on: pointing at the copy sends nothing.
    await page.mouse.move(box.x + box.width / 4, box.y + box.height / 2);
    expect(await pointers()).toEqual([]);

    await page.keyboard.press("p");
    await page.getByRole("button", { name: "Pointer on" }).waitFor({ timeout: DEADLINE_MS });
    await page.mouse.move(box.x + box.width / 4, box.y + box.height / 2);
    await page.mouse.move(box.x + box.width / 4 + 1, box.y + box.height / 2);
    await expect.poll(() => pointers().then((sent) => sent.at(-1)), { timeout: DEADLINE_MS }).toMatchObject({
      at: { x: expect.closeTo(0.25, 1), y: expect.closeTo(0.5, 1) },
      zoom: null,
    });

    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.75, box.y + box.height * 0.75, { steps: 4 });
    await page.mouse.up();
    await expect.poll(() => pointers().then((sent) => sent.at(-1)), { timeout: DEADLINE_MS }).toMatchObject({
      zoom: { left: expect.closeTo(0.5, 1), top: expect.closeTo(0.5, 1), width: expect.closeTo(0.25, 1), height: expect.closeTo(0.25, 1) },
    });

    // Turned off, the Stage is told to draw no pointer and the picture whole.
    await page.keyboard.press("p");
    await expect.poll(() => pointers().then((sent) => sent.at(-1)), { timeout: DEADLINE_MS }).toMatchObject({ at: null, zoom: null });
  });
});
