import { execFile } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { startTestServer, type TestServer } from "@orvane/server/src/testing.ts";
import type { Measurements } from "@orvane/shared";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { UploadProgress } from "../../src/state/store/upload.ts";
import { launchChromium } from "./chromium.ts";
import { servePage, type PageServer } from "./page-server.ts";

// File measurement and the whole upload run for real in Chromium: media elements, object
// addresses, the PDF renderer, XHR upload progress and CORS against the reference server.

const PAGE_PATH = "/studio-under-test.html";
const PAGE_HTML = `<!doctype html><title>studio under test</title>
<input type="file" id="files" multiple>
<script type="module">
  import { measureFile } from "/src/lib/probe.ts";
  import { ApiClient } from "/src/api/client.ts";
  import { studioApi } from "/src/api/studio.ts";
  import { uploadArtifact } from "/src/state/store/upload.ts";
  import { WebPlatform } from "/src/platform/web.ts";
  Object.assign(window, { measureFile, ApiClient, studioApi, uploadArtifact, WebPlatform, moduleReady: true });
</script>`;

interface PageModules {
  measureFile: (file: File) => Promise<Measurements>;
  ApiClient: typeof import("../../src/api/client.ts").ApiClient;
  studioApi: typeof import("../../src/api/studio.ts").studioApi;
  uploadArtifact: typeof import("../../src/state/store/upload.ts").uploadArtifact;
  WebPlatform: typeof import("../../src/platform/web.ts").WebPlatform;
}

const run = promisify(execFile);

let media: string;
let profileDir: string;
let vite: PageServer;
let pageOrigin: string;
let library: TestServer;
let browser: BrowserContext;

/** A three-page PDF, written out with a correct cross-reference table. */
function threePagePdf(): Buffer {
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
    ...[3, 4, 5].map(() => "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 640 360] >>"),
  ];
  let body = "%PDF-1.4\n";
  const offsets = objects.map((object, index) => {
    const offset = body.length;
    body += `${index + 1} 0 obj\n${object}\nendobj\n`;
    return offset;
  });
  const xref = body.length;
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  body += offsets.map((offset) => `${String(offset).padStart(10, "0")} 00000 n \n`).join("");
  body += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(body, "latin1");
}

async function generateMedia(folder: string): Promise<void> {
  const ffmpeg = (...args: string[]) => run("ffmpeg", ["-v", "error", "-y", ...args], { cwd: folder });
  await ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "2", "-pix_fmt", "yuv420p", "clip.mp4");
  await ffmpeg("-f", "lavfi", "-i", "color=c=navy:s=64x48", "-frames:v", "1", "still.png");
  await writeFile(join(folder, "Deck.PDF"), threePagePdf());
  await writeFile(join(folder, "Pitch.key"), Buffer.from("PK\u0003\u0004 not a real keynote archive"));
  // Random bytes named as a film: no element can read them, and the upload must carry on.
  await writeFile(join(folder, "master.mov"), Buffer.alloc(20 * 1024 * 1024 + 3, 7).map((_, i) => (i * 2654435761) >>> 24));
}

async function openPage(files: string[]): Promise<Page> {
  const page = await browser.newPage();
  await page.goto(new URL(PAGE_PATH, pageOrigin).href);
  await page.waitForFunction(() => "moduleReady" in window);
  await page.setInputFiles("#files", files.map((name) => join(media, name)));
  return page;
}

beforeAll(async () => {
  media = await mkdtemp(join(tmpdir(), "studio-media-"));
  profileDir = await mkdtemp(join(tmpdir(), "studio-chromium-"));
  await generateMedia(media);
  vite = await servePage(PAGE_PATH, PAGE_HTML);
  pageOrigin = vite.origin;
  library = await startTestServer({ allowedOrigins: [pageOrigin] });
  browser = await launchChromium(profileDir);
});

afterAll(async () => {
  await browser?.close();
  await library?.close();
  await vite?.close();
  for (const dir of [media, profileDir]) if (dir) await rm(dir, { recursive: true, force: true });
});

describe("measuring files in the browser", () => {
  it("reads a video's duration and size, an image's size and a PDF's pages, and nothing of a Keynote deck", async () => {
    const page = await openPage(["clip.mp4", "still.png", "Deck.PDF", "Pitch.key"]);

    const readings = await page.evaluate(async () => {
      const { measureFile } = window as unknown as PageModules;
      const input = document.querySelector<HTMLInputElement>("#files")!;
      return Promise.all([...input.files!].map(async (file) => [file.name, await measureFile(file)] as const));
    });

    expect(Object.fromEntries(readings)).toEqual({
      "clip.mp4": { durationMs: 2000, width: 320, height: 240, pageCount: null },
      "still.png": { durationMs: null, width: 64, height: 48, pageCount: null },
      "Deck.PDF": { durationMs: null, width: null, height: null, pageCount: 3 },
      "Pitch.key": { durationMs: null, width: null, height: null, pageCount: null },
    });
  });
});

describe("uploading a master", () => {
  it.each([
    { name: "clip.mp4", measured: { durationMs: 2000, width: 320, height: 240, pageCount: null } },
    { name: "master.mov", measured: { durationMs: null, width: null, height: null, pageCount: null } },
  ])("measures, hashes, sends and commits $name, and the server holds the same bytes", async ({ name, measured }) => {
    const page = await openPage([name]);
    const { email, password } = library.accounts.admin!;

    const outcome = await page.evaluate(
      async ({ baseUrl, email, password }) => {
        const { ApiClient, studioApi, uploadArtifact, WebPlatform } = window as unknown as PageModules;
        const held = new Map<string, string>();
        const api = new ApiClient(baseUrl, {
          read: async (key) => held.get(key) ?? null,
          write: async (key, value) => void held.set(key, value),
          clear: async () => held.clear(),
        });
        await api.login({ email, password, deviceName: "Studio test", platform: "web" });
        const file = document.querySelector<HTMLInputElement>("#files")!.files![0]!;
        const { id } = await studioApi.createItem(api, { title: file.name, kind: "video" });
        const versionId = (await studioApi.item(api, id)).currentVersion!.id;
        const progress: UploadProgress[] = [];
        const uploaded = await uploadArtifact(api, new WebPlatform(), id, versionId, file, (p) => progress.push(p));
        const grant = await api.getDownloadGrant(uploaded.artifactId);
        return { uploaded, progress, grant };
      },
      { baseUrl: library.baseUrl, email, password },
    );

    const bytes = await readFile(join(media, name));
    expect(outcome.uploaded.measurements).toEqual(measured);
    expect(outcome.grant).toMatchObject({
      artifactId: outcome.uploaded.artifactId,
      filename: name,
      sizeBytes: bytes.length,
      checksumSha256: createHash("sha256").update(bytes).digest("hex"),
    });
    const percents = (phase: string) => outcome.progress.filter((p) => p.phase === phase).map((p) => p.percent);
    expect(percents("reading").at(-1)).toBe(100);
    expect(percents("sending").at(-1)).toBe(100);
    // Reported per whole percent: never the same percent twice in a row while sending.
    expect(percents("sending").every((percent, i, all) => percent !== all[i - 1])).toBe(true);
    const downloaded = await fetch(new URL(outcome.grant.url, library.baseUrl)).then((r) => r.arrayBuffer());
    expect(Buffer.from(downloaded).equals(bytes)).toBe(true);
  });
});
