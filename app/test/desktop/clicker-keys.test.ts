import { execFile, spawn, type ChildProcess } from "node:child_process";
import { promisify } from "node:util";
import type { StageState } from "../../src/platform/types.ts";
import { By, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { stopProcess, waitFor } from "../../../test-support/desktop-session.ts";
import { buttonLabelled, DEADLINE_MS, isShown, signInAsRep, startAppSession, waitForLibraryGrid, type AppSession } from "./app-session.ts";
import { isBlack, readXwd, shareOf } from "./xwd.ts";

// A rep runs the meeting from a clicker while the meeting tool has the focus: the clicker's keys,
// pressed into another program's window, drive the Stage from Present to Stop, and after Stop
// they are that program's again.

let app: AppSession;
// Stands in for the meeting tool: a window of another program, which prints every key it is given.
let meetingTool: ChildProcess | null = null;
let meetingToolHeard = "";

beforeAll(async () => {
  // A covered window keeps its picture only under a compositor, and the meeting tool covers the Stage.
  app = await startAppSession({ compositor: true });
});

afterAll(async () => {
  if (meetingTool) await stopProcess(meetingTool);
  await app?.stop();
});

const RECORD_STATES = `
  window.__stageStates = [];
  window.__ORVANE_BRIDGE__.listen("stage-state", (state) => window.__stageStates.push(state));
`;

function stageStates(driver: WebDriver): Promise<StageState[]> {
  return driver.executeScript<StageState[]>("return window.__stageStates || [];");
}

/** The newest state the cockpit sent that shows something. */
async function lastShown(driver: WebDriver): Promise<StageState | undefined> {
  return (await stageStates(driver)).filter((state) => !state.blank && state.url !== null).at(-1);
}

async function openMeetingTool(): Promise<string> {
  meetingTool = spawn("xev", ["-event", "keyboard"], { env: app.desktop.env, stdio: ["ignore", "pipe", "ignore"] });
  meetingTool.stdout!.on("data", (chunk: Buffer) => {
    meetingToolHeard += chunk.toString();
  });
  const id = await waitFor(
    "the meeting tool's window",
    async () => (await app.x("xdotool", "search", "--onlyvisible", "--name", "^Event Tester$").catch(() => "")).split("\n").find(Boolean),
    DEADLINE_MS,
  );
  await app.x("xdotool", "windowactivate", "--sync", id);
  return id;
}

/** Presses a key into whatever window has the focus, as a clicker does. */
const press = (key: string) => app.x("xdotool", "key", "--clearmodifiers", key);

describe("a clicker while the meeting tool has the focus", () => {
  it("pages a deck, crosses to the next entry, blanks, and gives the keys back after Stop", async () => {
    const { driver } = app;
    await signInAsRep(app);
    await waitForLibraryGrid(driver);
    for (const view of ["Decks", "Images"]) {
      await (await buttonLabelled(driver, view)).click();
      await (await waitFor("the add-all chip", () => driver.findElements(By.css('[title="Add everything shown to your run of show"]')).then((found) => found[0]))).click();
    }
    await (await buttonLabelled(driver, "Run of show")).click();
    await driver.executeScript(RECORD_STATES);
    await (await buttonLabelled(driver, "Present this run of show")).click();
    const first = await waitFor("the first deck on the Stage", () => lastShown(driver), DEADLINE_MS);
    expect(first.kind).toBe("deck");
    const pageCount = first.pageCount!;
    expect(pageCount).toBeGreaterThan(1);
    const stageWindow = await waitFor(
      "the Stage's X window",
      async () => (await app.x("xdotool", "search", "--name", "— Stage").catch(() => "")).split("\n").find(Boolean),
      DEADLINE_MS,
    );

    const meetingToolWindow = await openMeetingTool();
    // The keys are taken once the shell has answered every registration; until then F5 is the
    // meeting tool's. Presenting from the start again is harmless on the first entry.
    // Each press is heard by one of the two, so a slow answer is waited for rather than taken for
    // a press the meeting tool kept: a second F5 landing late would start the deck over.
    await waitFor("the clicker's keys taken from the meeting tool", async () => {
      const before = (await stageStates(driver)).length;
      meetingToolHeard = "";
      await press("F5");
      const heardBy = await waitFor("F5 heard by one program", async () => {
        if ((await stageStates(driver)).length > before) return "shell";
        return meetingToolHeard.includes("F5") ? "meeting tool" : undefined;
      }, DEADLINE_MS);
      return heardBy === "shell" ? true : undefined;
    }, DEADLINE_MS);
    meetingToolHeard = "";

    for (let page = 2; page <= pageCount; page += 1) {
      await press("Next");
      await waitFor(`page ${page} on the Stage`, async () => ((await lastShown(driver))?.deckPage === page ? true : undefined), DEADLINE_MS);
    }
    await press("Next");
    const second = await waitFor("the next entry on the Stage", async () => {
      const shown = await lastShown(driver);
      return shown && shown.itemId !== first.itemId ? shown : undefined;
    }, DEADLINE_MS);
    expect(second.deckPage).toBe(1);

    await press("period");
    const capture = async () => {
      const { stdout } = await promisify(execFile)("xwd", ["-id", stageWindow, "-silent"], { env: app.desktop.env, encoding: "buffer", maxBuffer: 256 << 20 });
      return readXwd(stdout);
    };
    await waitFor("a black Stage", async () => (shareOf(await capture(), isBlack, 2) === 1 ? true : undefined), DEADLINE_MS);
    expect(await app.x("xdotool", "getactivewindow")).toBe(meetingToolWindow);
    // Not one of the clicker's presses reached the program that had the focus.
    expect(meetingToolHeard).not.toMatch(/KeyPress/);

    await (await buttonLabelled(driver, "Stop")).click();
    await waitFor("the run of show again", async () => ((await isShown(driver, 'ol[aria-label="Run of show"]')) ? true : undefined), DEADLINE_MS);
    await app.x("xdotool", "windowactivate", "--sync", meetingToolWindow);
    const statesAtStop = (await stageStates(driver)).length;
    await press("Next");
    await waitFor("Page Down in the meeting tool", () => (/keysym 0x[0-9a-f]+, Next\)/.test(meetingToolHeard) ? true : undefined), DEADLINE_MS);
    expect((await stageStates(driver)).length).toBe(statesAtStop);
  });
});
