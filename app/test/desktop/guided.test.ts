import type { StageState } from "@orvane/shared";
import { By, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { StoredBlob } from "../../src/platform/types.ts";
import { waitFor } from "../../../test-support/desktop-session.ts";
import { buttonLabelled, DEADLINE_MS, invoke, isShown, signInAsRep, startAppSession, waitForLibraryGrid, type AppSession } from "./app-session.ts";

// A rep describes the meeting, takes the suggested plan as their own run of show and presents it;
// the system-wide Ctrl+Right puts the plan's second slot on the shared window.

let app: AppSession;

beforeAll(async () => {
  app = await startAppSession();
});

afterAll(async () => {
  await app?.stop();
});


async function choose(driver: WebDriver, menu: string, value: string): Promise<void> {
  await driver.findElement(By.css(`select[aria-label="${menu}"] option[value="${value}"]`)).click();
}

function texts(driver: WebDriver, css: string): Promise<string[]> {
  return driver.executeScript<string[]>(`return [...document.querySelectorAll(arguments[0])].map((found) => found.textContent);`, css);
}

describe("a suggested run of show", () => {
  it("is described, suggested, taken over and presented, and Ctrl+Right moves the Stage to its second slot", async () => {
    const { driver, server } = app;
    await signInAsRep(app);
    await waitForLibraryGrid(driver);
    await (await buttonLabelled(driver, "Run of show")).click();

    // A real-estate meeting with a budget above a million, where the budget will come up.
    await waitFor("the guided panel", async () => ((await isShown(driver, 'select[aria-label="Sector"]')) ? true : undefined), DEADLINE_MS);
    await choose(driver, "Sector", "real-estate");
    await choose(driver, "Budget", "1m-plus");
    await (await buttonLabelled(driver, "Budget")).click();
    await (await buttonLabelled(driver, "Suggest")).click();

    const slots = await waitFor("the suggested slots", async () => {
      const found = await texts(driver, 'ol[aria-label="Suggested run of show"] .guided-slot__title');
      return found.length > 0 ? found : undefined;
    }, DEADLINE_MS);
    expect(slots).toEqual(["Kestrel Bay Towers walkthrough", "Harbour district masterplan", "Capabilities deck", "Digital twin ROI case study"]);
    const reasons = await texts(driver, 'ol[aria-label="Suggested run of show"] .guided-slot__reason');
    expect(reasons).toHaveLength(slots.length);
    for (const reason of reasons) {
      expect(reason).toMatch(/^[A-Z][^.]*\.$/);
      expect(reason).not.toMatch(/Kestrel|Harbour Authority|Northgate|Falcons/);
    }
    // The library opened once everything was mirrored, so every slot is ready.
    expect(await isShown(driver, ".guided-slot .badge")).toBe(false);

    await (await buttonLabelled(driver, "Use as my run of show")).click();
    await waitFor("the plan as the rep's own run of show", async () =>
      (await texts(driver, 'ol[aria-label="Run of show"] .ros-row__title')).join("|") === slots.join("|") ? true : undefined,
    DEADLINE_MS);
    await buttonLabelled(driver, "Replace my run of show (4)");

    await driver.executeScript(`
      window.__stageStates = [];
      window.__ORVANE_BRIDGE__.listen("stage-state", (state) => window.__stageStates.push(state));
    `);
    // The run of show's own button comes first: the rep presents the list they now own.
    await (await buttonLabelled(driver, "Present this run of show")).click();

    const items = (await server.ctx.manifests.current()).manifest.items;
    const idOf = (title: string) => items.find((item) => item.title === title)!.itemId;
    const onStage = async (itemId: string) => {
      const states = await driver.executeScript<StageState[]>("return window.__stageStates;");
      const last = states.filter((state) => !state.blank && state.url !== null).at(-1);
      return last?.itemId === itemId ? last : undefined;
    };
    await waitFor("the first slot on the Stage", () => onStage(idOf(slots[0]!)), DEADLINE_MS);
    await waitFor("the Stage window", async () => ((await driver.getAllWindowHandles()).length === 2 ? true : undefined), DEADLINE_MS);

    await app.x("xdotool", "key", "shift");
    await app.x("xdotool", "key", "ctrl+Right");
    const second = await waitFor("the second slot on the Stage", () => onStage(idOf(slots[1]!)), DEADLINE_MS);

    // What the shared window itself draws: the second slot's picture, from this laptop's copy.
    const blobs = await invoke<StoredBlob[]>(driver, "blob_list");
    const handle = blobs.find((blob) => blob.itemId === second.itemId)!.handle;
    const mainHandle = await driver.getWindowHandle();
    const stageHandle = (await driver.getAllWindowHandles()).find((candidate) => candidate !== mainHandle)!;
    await driver.switchTo().window(stageHandle);
    const drawn = await waitFor("the picture on the Stage", async () => {
      const src = await driver.executeScript<string | null>("return document.querySelector('.stage__image')?.getAttribute('src') ?? null;");
      return src ?? undefined;
    }, DEADLINE_MS);
    expect(decodeURIComponent(drawn).endsWith(handle)).toBe(true);

    await driver.switchTo().window(mainHandle);
    await (await buttonLabelled(driver, "Stop")).click();
    await waitFor("the Stage window to close", async () => ((await driver.getAllWindowHandles()).length === 1 ? true : undefined), DEADLINE_MS);
  });
});
