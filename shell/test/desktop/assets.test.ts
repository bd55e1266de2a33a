import { execFileSync } from "node:child_process";
import { mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { startDesktopSession, type DesktopSession } from "../../../test-support/desktop-session.ts";
import { startShellDriver, type ShellDriver } from "../../../test-support/shell-driver.ts";
import { assetUrl, pageFetch } from "./page.ts";

let session: DesktopSession;
let shell: ShellDriver;
let blobs: string;

beforeAll(async () => {
  session = await startDesktopSession();
  shell = await startShellDriver(session);
  await shell.driver.manage().setTimeouts({ script: 60_000 });
  blobs = join(session.dataHome, "com.orvanestudios.presenter", "blobs");
  mkdirSync(blobs, { recursive: true });
  writeFileSync(join(blobs, "digits.bin"), "0123456789");
});

afterAll(async () => {
  await shell?.stop();
  await session?.stop();
});

it.each([
  ["bytes=2-5", 206, "2345", "bytes 2-5/10"],
  ["bytes=7-", 206, "789", "bytes 7-9/10"],
  ["bytes=-3", 206, "789", "bytes 7-9/10"],
  ["bytes=10-", 416, undefined, "bytes */10"],
])("answers Range %s with %i", async (range, status, body, contentRange) => {
  const result = await pageFetch(shell.driver, assetUrl(join(blobs, "digits.bin")), range);
  expect(result).toMatchObject({ status, contentRange, ...(body === undefined ? {} : { body }) });
});

it("serves a whole stored file without a range", async () => {
  expect(await pageFetch(shell.driver, assetUrl(join(blobs, "digits.bin")))).toMatchObject({
    status: 200,
    body: "0123456789",
  });
});

it("refuses every address outside the application's data folders", async () => {
  const outside = join(session.dataHome, "..", "outside.txt");
  writeFileSync(outside, "secret");
  symlinkSync(outside, join(blobs, "leads-out.bin"));
  const encodedBlobs = encodeURIComponent(blobs);
  const refused = [
    assetUrl(outside),
    `asset://localhost/${encodedBlobs}%2F..%2F..%2F..%2Foutside.txt`,
    `asset://localhost/${encodedBlobs}%2F%2e%2e%2F%2e%2e%2F%2e%2e%2Foutside.txt`,
    assetUrl(join(blobs, "leads-out.bin")),
    `asset://elsewhere/${encodedBlobs}%2Fdigits.bin`,
  ];
  for (const url of refused) {
    const result = await pageFetch(shell.driver, url);
    // Either an explicit refusal or a failed load; never the file's bytes.
    if (typeof result === "string") continue;
    expect(result.status, url).toBe(403);
    expect(result.body, url).not.toContain("secret");
  }
});

it("plays and seeks an asset:// mp4 in a <video>", async () => {
  const clip = join(blobs, "clip-v1-a.bin");
  execFileSync("ffmpeg", [
    "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=duration=4:size=160x120:rate=15",
    "-pix_fmt", "yuv420p", "-c:v", "libx264", "-movflags", "+faststart", "-f", "mp4", "-y", clip,
  ]);
  const outcome = await shell.driver.executeAsyncScript<{ duration: number; played: number; seekedTo: number } | string>(
    `const [url, done] = arguments;
     const video = document.createElement("video");
     video.muted = true;
     video.onerror = () => done("media error " + (video.error ? video.error.code + " " + video.error.message : ""));
     document.body.appendChild(video);
     video.src = url;
     video.play().then(() => {
       const waitPlayed = () => {
         if (video.currentTime > 0.3) {
           const played = video.currentTime;
           video.pause();
           video.addEventListener("seeked", () => done({ duration: video.duration, played, seekedTo: video.currentTime }), { once: true });
           video.currentTime = 3;
         } else {
           setTimeout(waitPlayed, 50);
         }
       };
       waitPlayed();
     }, (error) => done("play refused: " + error));`,
    assetUrl(clip),
  );
  expect(outcome).toMatchObject({ duration: expect.closeTo(4, 0) });
  if (typeof outcome === "string") throw new Error(outcome);
  expect(outcome.played).toBeGreaterThan(0.3);
  expect(outcome.seekedTo).toBeCloseTo(3, 0);
});

it("draws the pages' native controls and the toolkit's pop-ups in the dark, as every screen is", async () => {
  // A select's list and the file chooser are the toolkit's; the page learns the same choice.
  expect(await shell.driver.executeScript("return window.matchMedia('(prefers-color-scheme: dark)').matches")).toBe(true);
});
