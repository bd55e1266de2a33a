import { execFile } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { seedDemoAccounts } from "@orvane/server/src/demo/workspace.ts";
import { By, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { StageState, StoredBlob } from "../../src/platform/types.ts";
import { waitFor } from "../../../test-support/desktop-session.ts";
import { buttonLabelled, DEADLINE_MS, invoke, openProfile, signInAsRep, startLibrary, waitForLibraryGrid, type Library, type Profile } from "./app-session.ts";

// Two laptops against one library: the administrator's app uploads and publishes a new picture,
// and a rep's app, with a data folder of its own, mirrors it, checks its bytes and presents it.
// The two profiles run one after the other; nothing but the library connects them.

const ADMIN_PASSWORD = "Harbour-Lantern-Quay-42";
const TITLE = "Harbour crane at dusk";

let library: Library;
let folder: string;
const profiles: Profile[] = [];

beforeAll(async () => {
  folder = await mkdtemp(join(tmpdir(), "desktop-publish-"));
  library = await startLibrary({ demoCatalogue: false });
  await seedDemoAccounts(library.server.ctx, { ORVANE_DEMO_ADMIN_PASSWORD: ADMIN_PASSWORD }, false);
});

afterAll(async () => {
  for (const profile of profiles) await profile.stop();
  await library?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

async function open(): Promise<Profile> {
  const profile = await openProfile();
  profiles.push(profile);
  return profile;
}

function element(driver: WebDriver, what: string, locator: By) {
  return waitFor(what, () => driver.findElements(locator).then((found) => found[0]), DEADLINE_MS);
}

function textShown(driver: WebDriver, text: string) {
  return element(driver, `"${text}"`, By.xpath(`//*[contains(normalize-space(), ${JSON.stringify(text)})]`));
}

describe("publishing from one laptop to another", () => {
  it("takes a picture the administrator uploads and publishes to a rep's Stage, mirrored and verified", async () => {
    const picture = join(folder, "crane.png");
    await promisify(execFile)("ffmpeg", ["-loglevel", "error", "-f", "lavfi", "-i", "color=c=0x2a6f97:s=96x64", "-frames:v", "1", picture]);
    const digest = createHash("sha256").update(await readFile(picture)).digest("hex");

    const admin = await open();
    const email = await element(admin.driver, "the sign-in form", By.id("login-email"));
    await email.sendKeys("admin@example.com");
    await admin.driver.findElement(By.id("login-password")).sendKeys(ADMIN_PASSWORD);
    await admin.driver.findElement(By.css("button[type=submit]")).click();
    await (await buttonLabelled(admin.driver, "Catalogue")).click();
    await (await buttonLabelled(admin.driver, "Add an item")).click();
    await (await element(admin.driver, "the new item's name", By.id("new-item-name"))).sendKeys(TITLE);
    await (await buttonLabelled(admin.driver, "Create and open")).click();

    await element(admin.driver, "the editor", By.css(`section[aria-label=${JSON.stringify(`Editing ${TITLE}`)}]`));
    await (await element(admin.driver, "the file field", By.css('input[type=file][aria-label="Upload the master"]'))).sendKeys(picture);
    await textShown(admin.driver, "Uploaded as an image (96×64)");
    const publish = await buttonLabelled(admin.driver, "Publish to reps");
    await waitFor("publishing to be offered", async () => ((await publish.isEnabled()) ? true : undefined), DEADLINE_MS);
    await publish.click();
    const status = async () => (await library.server.ctx.db.get<{ status: string }>("SELECT status FROM items WHERE title = ?", [TITLE]))!.status;
    await waitFor("the item to be published", async () => ((await status()) === "published" ? true : undefined), DEADLINE_MS);
    await admin.stop();

    const rep = await open();
    expect(rep.desktop.dataHome).not.toBe(admin.desktop.dataHome);
    await signInAsRep({ driver: rep.driver, server: library.server });
    await waitForLibraryGrid(rep.driver);
    const item = (await library.server.ctx.db.get<{ id: string }>("SELECT id FROM items WHERE title = ?", [TITLE]))!;
    const blob = (await invoke<StoredBlob[]>(rep.driver, "blob_list")).find((stored) => stored.itemId === item.id);
    expect(blob?.checksumSha256).toBe(digest);
    expect(blob!.handle.startsWith(rep.desktop.dataHome)).toBe(true);
    expect(createHash("sha256").update(await readFile(blob!.handle)).digest("hex")).toBe(digest);

    await rep.driver.executeScript(
      `window.__stageStates = [];
       window.__ORVANE_BRIDGE__.listen("stage-state", (state) => window.__stageStates.push(state));`,
    );
    await (await buttonLabelled(rep.driver, "Images")).click();
    await (await element(rep.driver, "the add-all chip", By.css('[title="Add everything shown to your run of show"]'))).click();
    await (await buttonLabelled(rep.driver, "Run of show")).click();
    await (await buttonLabelled(rep.driver, "Present this run of show")).click();
    await waitFor(
      "the picture on the Stage",
      async () => {
        const states = await rep.driver.executeScript<StageState[]>("return window.__stageStates;");
        return states.some((state) => state.itemId === item.id && !state.blank && state.url !== null) ? true : undefined;
      },
      DEADLINE_MS,
    );
    await waitFor("the Stage's X window", async () => ((await rep.x("xdotool", "search", "--name", "— Stage").catch(() => "")) || undefined), DEADLINE_MS);
  });
});
