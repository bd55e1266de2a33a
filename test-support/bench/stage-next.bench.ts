import { execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { By, type WebDriver } from "selenium-webdriver";
import { startDesktopSession, waitFor, type DesktopSession } from "../desktop-session.ts";
import { startShellDriver } from "../shell-driver.ts";
import { APP_DEADLINE_MS, button, killApp, signIn, stageWindowOpen, waitForLibraryGrid } from "../faults/app-process.ts";
import { startKeyPresser } from "./key-presser.ts";
import { withLibrary } from "./bench-library.ts";
import { median } from "./median.ts";

const run = promisify(execFile);

// Ctrl+Right through ten different 12-megapixel photographs, from the key to the first frame of
// the next one decoded on the Stage, against the same photographs swapped by a script into a plain
// page in the same window. Ours is timed from the moment the key goes down on the display, the
// plain page's from the moment its script starts in the page, so ours also carries the way from
// the display through the shell; both end at the first animation frame after the picture's load
// event and its decoding, so a picture drawn before it is decoded is not counted as shown.

const PHOTOGRAPHS = 10;
const WIDTH = 4000;
const HEIGHT = 3000;
const GOAL_MS = 16.7;

/** Notes, in wall-clock milliseconds, the first animation frame after each picture loads. */
const RECORD_FRAMES = `
  window.__frames = [];
  document.addEventListener("load", (event) => {
    const picture = event.target;
    if (picture instanceof HTMLImageElement) {
      picture.decode().catch(() => undefined).then(() =>
        requestAnimationFrame(() => window.__frames.push({ src: picture.src, at: performance.timeOrigin + performance.now() })));
    }
  }, true);
`;

interface Frame {
  src: string;
  at: number;
}

async function nextFrame(driver: WebDriver, seen: number): Promise<Frame> {
  return waitFor("the next picture's first frame", async () => {
    const frames = await driver.executeScript<Frame[]>("return window.__frames;");
    return frames.length > seen ? frames[seen] : undefined;
  }, 30_000);
}

/** Photographs as a camera takes them: each its own picture, with the fine detail that makes JPEG decoding dear. */
async function takePhotographs(folder: string): Promise<{ file: string; width: number; height: number }[]> {
  const photographs = [];
  for (let index = 0; index < PHOTOGRAPHS; index += 1) {
    const file = join(folder, `photograph-${index}.jpg`);
    const scene = `testsrc2=size=${WIDTH}x${HEIGHT}:rate=1,hue=h=${index * 36},noise=alls=24:allf=t`;
    await run("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", scene, "-frames:v", "1", "-q:v", "2", "-y", file]);
    photographs.push({ file, width: WIDTH, height: HEIGHT });
  }
  return photographs;
}

async function stepThrough(): Promise<void> {
  const session: DesktopSession = await startDesktopSession();
  const shell = await startShellDriver(session);
  const keys = startKeyPresser(session);
  try {
    const { driver } = shell;
    await signIn(driver);
    await waitForLibraryGrid(driver);
    const cockpit = await driver.getWindowHandle();
    await (await button(driver, "Images")).click();
    await (await waitFor("the add-all chip", () => driver.findElements(By.css('[title="Add everything shown to your run of show"]')).then((found) => found[0]))).click();
    await (await button(driver, "Run of show")).click();
    await (await button(driver, "Present this run of show")).click();
    await waitFor("the Stage window", async () => ((await stageWindowOpen(session)) ? true : undefined), APP_DEADLINE_MS);
    const stage = await waitFor("the Stage's handle", async () => (await driver.getAllWindowHandles()).find((handle) => handle !== cockpit));
    await driver.switchTo().window(stage);
    // Loaded, not only placed: a load that came after the recording began would pass for the first key's.
    const firstPictureLoaded = "const picture = document.querySelector('.stage__image'); return !!picture && picture.complete && picture.naturalWidth > 0;";
    await waitFor("the first picture", async () => ((await driver.executeScript<boolean>(firstPictureLoaded)) ? true : undefined), APP_DEADLINE_MS);
    await driver.executeScript(RECORD_FRAMES);

    // The first synthetic key of a display can be slow to map; it is not what a rep waits for.
    await keys.press("Shift_L");
    const ours: number[] = [];
    for (let step = 1; step < PHOTOGRAPHS; step += 1) {
      // Counted before each key, so that a frame the key did not cause cannot shift every later round onto the wrong one.
      const seen = await driver.executeScript<number>("return window.__frames.length;");
      const sent = await keys.press("ctrl+Right");
      ours.push((await nextFrame(driver, seen)).at - sent);
    }
    const pictures = (await driver.executeScript<Frame[]>("return window.__frames;")).map((frame) => frame.src);

    await driver.executeScript(`document.open(); document.write("<!doctype html><body style='margin:0;background:#000'></body>"); document.close();`);
    await driver.executeScript(RECORD_FRAMES);
    const plain: number[] = [];
    for (let round = 0; round < pictures.length; round += 1) {
      const started = await driver.executeScript<number>(
        `const started = performance.timeOrigin + performance.now();
         const picture = document.createElement("img");
         picture.style = "width:100vw;height:100vh;object-fit:contain";
         picture.src = arguments[0];
         document.body.replaceChildren(picture);
         return started;`,
        pictures[round],
      );
      plain.push((await nextFrame(driver, round)).at - started);
    }
    const oursMs = median(ours);
    const plainMs = median(plain);
    console.log(
      `stage next: Ctrl+Right through ${PHOTOGRAPHS} photographs of ${(WIDTH * HEIGHT) / 1e6} megapixels, to the next one's first decoded frame ${oursMs.toFixed(1)} ms ` +
        `vs the same photograph swapped into a plain page ${plainMs.toFixed(1)} ms: ` +
        `difference ${(oursMs - plainMs).toFixed(1)} ms (goal at most ${GOAL_MS} ms)`,
    );
  } finally {
    keys.stop();
    await killApp(session);
    await shell.stop().catch(() => undefined);
    await session.stop();
  }
}

const folder = mkdtempSync(join(tmpdir(), "orvane-bench-photographs-"));
try {
  await withLibrary({ generated: 0, photographs: await takePhotographs(folder) }, stepThrough);
} finally {
  rmSync(folder, { recursive: true, force: true });
}
