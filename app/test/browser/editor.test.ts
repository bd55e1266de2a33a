import { execFile } from "node:child_process";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";
import { startTestServer, type TestServer } from "@orvane/server/src/testing.ts";
import type { CatalogManifest } from "@orvane/shared";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { EditorPage } from "./editor-page.tsx";
import { buildPageBundle, type PageBundle } from "./page-bundle.ts";

// The item editor built as the app is built, in Chromium, against a real library server: an
// administrator uploads a master through the file field and publishes, and a rep's catalogue
// carries the item.

const DEADLINE_MS = 60_000;
const UPLOAD_BYTES_PER_SECOND = 2 * 1024 * 1024;
const run = promisify(execFile);

let bundle: PageBundle;
let library: TestServer;

beforeAll(async () => {
  bundle = await buildPageBundle("./editor-page.tsx", "item editor under test");
  library = await startTestServer({ allowedOrigins: [bundle.origin] });
  // Long enough in bytes that the sending phase reports progress before it ends.
  await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-t", "3",
    "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", "launch.mp4"], { cwd: bundle.folder });
});

afterAll(async () => {
  await bundle?.close();
  await library?.close();
});

async function signedIn(account: "admin" | "rep"): Promise<string> {
  const { email, password } = library.accounts[account]!;
  const response = await fetch(`${library.baseUrl}/api/auth/login`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ email, password, deviceName: `${account} laptop`, platform: "web" }),
  });
  return ((await response.json()) as { accessToken: string }).accessToken;
}

async function createItem(title: string): Promise<string> {
  const response = await fetch(`${library.baseUrl}/api/items`, {
    method: "POST",
    headers: { "content-type": "application/json", authorization: `Bearer ${await signedIn("admin")}` },
    body: JSON.stringify({ title, kind: "video" }),
  });
  return ((await response.json()) as { id: string }).id;
}

async function repManifest(): Promise<CatalogManifest> {
  const response = await fetch(`${library.baseUrl}/api/sync/manifest`, { headers: { authorization: `Bearer ${await signedIn("rep")}` } });
  return (await response.json()) as CatalogManifest;
}

async function openEditor(itemId: string): Promise<Page> {
  const browser = await bundle.launch({ width: 1280, height: 900 });
  const page = await browser.newPage();
  await page.goto(`${bundle.origin}/index.html`);
  await page.waitForFunction(() => "editorPage" in window);
  const { email, password } = library.accounts.admin!;
  const outcome = await page.evaluate(
    ([baseUrl, e, p, id]) => (window as unknown as { editorPage: EditorPage }).editorPage.open(baseUrl!, e!, p!, id!),
    [library.baseUrl, email, password, itemId],
  );
  expect(outcome).toBe("signed-in");
  return page;
}

describe("the item editor in Chromium", () => {
  it("uploads a video with visible progress, publishes it, and a rep's catalogue carries it", async () => {
    const itemId = await createItem("Launch film");
    const page = await openEditor(itemId);
    await page.getByRole("heading", { name: "Launch film" }).waitFor({ timeout: DEADLINE_MS });

    // A slow link, so the transfer lasts long enough to be watched.
    const link = await page.context().newCDPSession(page);
    await link.send("Network.enable");
    await link.send("Network.emulateNetworkConditions", { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: UPLOAD_BYTES_PER_SECOND });
    // Every progress line the editor shows on its way, however briefly.
    await page.evaluate(() => {
      const seen: string[] = [];
      Object.assign(window, { progressSeen: seen });
      new MutationObserver(() => {
        const bar = document.querySelector('[role="progressbar"][aria-label="Upload progress"]');
        const line = bar?.parentElement?.textContent;
        if (line && seen.at(-1) !== line) seen.push(`${line} @${bar.getAttribute("aria-valuenow")}`);
      }).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    });
    await page.getByLabel("Upload the master").setInputFiles(join(bundle.folder, "launch.mp4"));

    await page
      .getByText(/^Uploaded as a video \(0:03 · 640×360\)\. The server is encoding the 1080p version reps stream/)
      .waitFor({ timeout: DEADLINE_MS });
    const seen = await page.evaluate(() => (window as unknown as { progressSeen: string[] }).progressSeen);
    const sending = seen.flatMap((line) => /^Uploading (\d+)%.* @(\d+)$/.exec(line)?.slice(1).map(Number) ?? []);
    expect(sending.some((percent) => percent > 0 && percent < 100)).toBe(true);
    await link.send("Network.emulateNetworkConditions", { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });

    await page.getByRole("button", { name: "Publish to reps" }).click();
    await page.getByText("Saved. Reps pick this up on their next sync.").waitFor({ timeout: DEADLINE_MS });
    expect(await page.getByText(/^Live for reps · v1 · updated/).isVisible()).toBe(true);

    const manifest = (await (
      await fetch(`${library.baseUrl}/api/sync/manifest`, { headers: { authorization: `Bearer ${await signedIn("rep")}` } })
    ).json()) as CatalogManifest;
    const carried = manifest.items.find((item) => item.itemId === itemId);
    expect(carried).toMatchObject({ title: "Launch film", kind: "video" });
    expect(carried?.artifacts.find((artifact) => artifact.role === "source")).toMatchObject({ filename: "launch.mp4", durationMs: 3000, width: 640, height: 360 });
  });

  it("says so when the server refuses bytes that do not match what was announced", async () => {
    const itemId = await createItem("Tampered film");
    const page = await openEditor(itemId);
    await page.getByRole("heading", { name: "Tampered film" }).waitFor({ timeout: DEADLINE_MS });
    // A proxy between this page and storage that changes one byte on the way.
    const tampered = await readFile(join(bundle.folder, "launch.mp4"));
    tampered.writeUInt8(tampered.readUInt8(tampered.length - 1) ^ 0xff, tampered.length - 1);
    await page.route("**/uploads/**", (route) =>
      route.request().method() === "PUT" ? route.continue({ postData: tampered }) : route.continue(),
    );

    await page.getByLabel("Upload the master").setInputFiles(join(bundle.folder, "launch.mp4"));

    const notice = page.getByRole("status").getByText(/^Storage rejected the upload \(\d+\)/);
    await notice.waitFor({ timeout: DEADLINE_MS });
    expect(await page.getByLabel("Upload the master").isEnabled()).toBe(true);
  });

  it("publishes only a playable file, keeps reps on v1 while v2 is opened and filled, and asks before replacing a live master", async () => {
    const itemId = await createItem("Harbour film");
    const page = await openEditor(itemId);
    await page.getByRole("heading", { name: "Harbour film" }).waitFor({ timeout: DEADLINE_MS });
    const carried = async () => (await repManifest()).items.find((item) => item.itemId === itemId);
    const upload = async () => {
      await page.getByLabel("Upload the master").setInputFiles(join(bundle.folder, "launch.mp4"));
      await page.getByText(/^Uploaded as a video/).waitFor({ timeout: DEADLINE_MS });
    };

    await page.getByText("Nothing uploaded yet, so this cannot be published. Start by choosing its master below.").waitFor({ timeout: DEADLINE_MS });
    expect(await page.getByRole("button", { name: "Publish to reps" }).isDisabled()).toBe(true);
    await upload();
    await page.getByRole("button", { name: "Publish to reps" }).click();
    await page.getByText(/^Live for reps · v1 · updated/).waitFor({ timeout: DEADLINE_MS });
    const first = await carried();
    expect(first).toMatchObject({ versionNo: 1 });

    await page.getByLabel("Changelog").fill("Night cut");
    await page.getByRole("button", { name: "Open a new version" }).click();
    await page.getByText(/^Version 2 opened\./).waitFor({ timeout: DEADLINE_MS });
    expect(await carried()).toMatchObject({ versionNo: 1, presentationArtifactId: first!.presentationArtifactId });
    expect(await page.getByRole("button", { name: "Publish v2 to reps" }).isDisabled()).toBe(true);
    await upload();
    expect(await carried()).toMatchObject({ versionNo: 1, presentationArtifactId: first!.presentationArtifactId });
    await page.getByRole("button", { name: "Publish v2 to reps" }).click();
    await page.getByText(/^Live for reps · v2 · updated/).waitFor({ timeout: DEADLINE_MS });
    expect(await carried()).toMatchObject({ versionNo: 2, changelog: "Night cut" });

    await page.getByLabel("Upload the master").setInputFiles(join(bundle.folder, "launch.mp4"));
    const question = page.getByRole("alertdialog", { name: "Replace the master" });
    await question.getByText(/every laptop downloads the new file again/).waitFor({ timeout: DEADLINE_MS });
    await question.getByRole("button", { name: "Replace the master" }).click();
    await page.getByText(/^Uploaded as a video/).waitFor({ timeout: DEADLINE_MS });
    const sources = (await carried())!.artifacts.filter((artifact) => artifact.role === "source");
    expect(sources).toHaveLength(1);
  });

  it("keeps a long unbroken title, the file field and the result page's back button in their places", async () => {
    const title = `Kestrel${"Bay".repeat(60)}`;
    const itemId = await createItem(title);
    const page = await openEditor(itemId);
    const heading = page.getByRole("heading", { name: title });
    await heading.waitFor({ timeout: DEADLINE_MS });

    // The letters themselves, which can run out of a box that stays put.
    const rightOfText = await heading.evaluate((element) => {
      const letters = document.createRange();
      letters.selectNodeContents(element);
      return Math.max(...[...letters.getClientRects()].map((line) => line.right));
    });
    expect(rightOfText).toBeLessThanOrEqual(await page.evaluate(() => document.documentElement.clientWidth));
    // The file field is drawn as the product's own button, while the native input keeps the name.
    const fileButton = page.locator("label", { hasText: "Choose a file…" });
    expect(await fileButton.evaluate((label) => label.classList.contains("btn") && label.querySelector("input[type=file]") !== null)).toBe(true);
    await page.getByLabel("Upload the master").focus();
    expect(await fileButton.evaluate((label) => getComputedStyle(label).outlineStyle)).toBe("solid");

    await page.getByRole("button", { name: "Delete for ever" }).click();
    await page.getByLabel("Type the item's name to confirm deleting it for ever").fill(title);
    await page.getByRole("button", { name: "Delete for ever" }).click();
    const gone = page.getByRole("heading", { name: "Deleted for ever" });
    await gone.waitFor({ timeout: DEADLINE_MS });
    const back = (await page.getByRole("button", { name: "Back to the catalogue" }).boundingBox())!;
    const text = (await gone.boundingBox())!;
    expect(back.x).toBe(text.x);
    expect(back.width).toBeLessThan(text.width);
  });
});
