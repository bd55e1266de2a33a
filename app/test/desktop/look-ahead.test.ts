import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { By } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { waitFor } from "../../../test-support/desktop-session.ts";
import { buttonLabelled, DEADLINE_MS, signInAsRep, startAppSession, waitForLibraryGrid, type AppSession } from "./app-session.ts";
import { readXwd, type Screenshot } from "./xwd.ts";

// A rep presenting pictures looks ahead at another entry in the cockpit: the window shared with
// the client keeps its pixels until the rep puts that entry on it.

let app: AppSession;

// With a compositor, as a meeting tool sees it: a Stage behind the cockpit keeps its own picture.
beforeAll(async () => {
  app = await startAppSession({ compositor: true });
});

afterAll(async () => {
  await app?.stop();
});

async function capture(id: string): Promise<Screenshot> {
  const { stdout } = await promisify(execFile)("xwd", ["-id", id, "-silent"], { env: app.desktop.env, encoding: "buffer", maxBuffer: 256 << 20 });
  return readXwd(stdout);
}

/** The picture on a coarse grid, enough to tell one asset from another and to see that nothing moved. */
function fingerprint(shot: Screenshot): string {
  const samples: string[] = [];
  for (let y = 8; y < shot.height; y += Math.max(1, Math.floor(shot.height / 24))) {
    for (let x = 8; x < shot.width; x += Math.max(1, Math.floor(shot.width / 32))) samples.push(shot.rgb(x, y).join(","));
  }
  return samples.join(";");
}

describe("looking ahead while presenting", () => {
  it("leaves the Stage's pixels alone while the rep looks at another entry, and changes them on Show on the Stage", async () => {
    const { driver } = app;
    await signInAsRep(app);
    await waitForLibraryGrid(driver);
    await (await buttonLabelled(driver, "Images")).click();
    await (await waitFor("the add-all chip", () => driver.findElements(By.css('[title="Add everything shown to your run of show"]')).then((found) => found[0]))).click();
    await (await buttonLabelled(driver, "Run of show")).click();
    await (await buttonLabelled(driver, "Present this run of show")).click();

    const stageWindow = await waitFor(
      "the Stage's X window",
      async () => (await app.x("xdotool", "search", "--name", "— Stage").catch(() => "")).split("\n").find(Boolean),
      DEADLINE_MS,
    );
    // The first picture drawn and settled: two shots in a row alike.
    const settled = async () => {
      let last = "";
      return waitFor(
        "the Stage to settle",
        async () => {
          const now = fingerprint(await capture(stageWindow));
          const steady = now === last && new Set(now.split(";")).size > 1;
          last = now;
          return steady ? now : undefined;
        },
        DEADLINE_MS,
      );
    };
    const before = await settled();

    const looks = await waitFor("the look buttons", () => driver.findElements(By.css(".cockpit-row__look")).then((found) => (found.length > 1 ? found : undefined)));
    await looks[1]!.click();
    await waitFor("the private look", () => driver.findElements(By.css('[aria-label="Looking ahead"] .stage-miniature img')).then((found) => found[0]));
    expect(await driver.findElement(By.css('[aria-label="Looking ahead"]')).getText()).toContain("Only you see this");
    expect(fingerprint(await capture(stageWindow))).toBe(before);

    await (await buttonLabelled(driver, "Show on the Stage")).click();
    const after = await waitFor("the looked-at entry on the Stage", async () => {
      const now = fingerprint(await capture(stageWindow));
      return now !== before ? now : undefined;
    }, DEADLINE_MS);
    expect(after).not.toBe(before);
  });
});
