import { createHash } from "node:crypto";
import { readFile } from "node:fs/promises";
import { createConnection, createServer, type Socket } from "node:net";
import type { CatalogManifest } from "@orvane/shared";
import { startTestServer, type TestServer } from "@orvane/server/src/testing.ts";
import { By, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDesktopSession, waitFor, type DesktopSession } from "../../../test-support/desktop-session.ts";
import { startShellDriver, type ShellDriver } from "../../../test-support/shell-driver.ts";
import { libraryServerUrl } from "../../build-settings.ts";

// The real shell, with the bundle it embeds, in a private desktop against the reference server
// with the demo catalogue. A fresh data folder means nothing is on the laptop at sign-in.

const DEADLINE_MS = 120_000;

interface StoredBlob {
  itemId: string;
  versionId: string;
  artifactId: string;
  handle: string;
  sizeBytes: number;
  checksumSha256: string;
  mime: string;
}

interface Relay {
  close(): Promise<void>;
}

let server: TestServer;
let forwarder: Relay;
let session: DesktopSession;
let shell: ShellDriver;

/**
 * The bundle and the shell have the server's address compiled in, while the test server takes
 * an ephemeral port. Relaying the built port to it keeps one shared build for every suite; the
 * Host header passes through, so the addresses the server signs name the built origin too.
 */
function relay(fromPort: number, toPort: number): Promise<Relay> {
  const sockets = new Set<Socket>();
  const relayServer = createServer((incoming) => {
    const outgoing = createConnection({ host: "127.0.0.1", port: toPort });
    for (const socket of [incoming, outgoing]) {
      sockets.add(socket);
      socket.once("close", () => sockets.delete(socket));
    }
    incoming.on("error", () => outgoing.destroy());
    outgoing.on("error", () => incoming.destroy());
    incoming.pipe(outgoing).pipe(incoming);
  });
  return new Promise((resolve, reject) => {
    relayServer.once("error", (error: NodeJS.ErrnoException) =>
      reject(
        error.code === "EADDRINUSE"
          ? new Error(`port ${fromPort}, where the app is built to find the library server, is taken; stop what listens there (a running make demo?) and run again`)
          : error,
      ),
    );
    relayServer.listen(fromPort, "127.0.0.1", () =>
      resolve({
        // Closing waits for open connections, so the ones a keep-alive client left are cut first.
        close: () => {
          sockets.forEach((socket) => socket.destroy());
          return new Promise((done) => relayServer.close(() => done()));
        },
      }),
    );
  });
}

async function repManifest(): Promise<CatalogManifest> {
  const rep = server.accounts.rep!;
  const login = await fetch(`${server.baseUrl}/api/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email: rep.email, password: rep.password, deviceName: "Test probe", platform: "web" }),
  });
  const { accessToken } = (await login.json()) as { accessToken: string };
  const response = await fetch(`${server.baseUrl}/api/sync/manifest`, { headers: { authorization: `Bearer ${accessToken}` } });
  return (await response.json()) as CatalogManifest;
}

function invoke<T>(driver: WebDriver, command: string): Promise<T> {
  return driver.executeAsyncScript<T>(
    `const done = arguments[arguments.length - 1];
     window.__ORVANE_BRIDGE__.invoke(arguments[0], {}).then(done, (error) => done({ failed: String(error) }));`,
    command,
  );
}

async function present(driver: WebDriver, css: string): Promise<boolean> {
  return (await driver.findElements(By.css(css))).length > 0;
}

/**
 * Notes every value the gate's bar takes, from inside the page, so that a fast mirror cannot
 * slip past between two WebDriver polls.
 */
const TRACE_GATE = `
  window.__gateTrace = [];
  new MutationObserver(() => {
    const bar = document.querySelector(".sync-gate [role=progressbar]");
    if (!bar) return;
    const value = Number(bar.getAttribute("aria-valuenow"));
    if (window.__gateTrace[window.__gateTrace.length - 1] !== value) window.__gateTrace.push(value);
  }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["aria-valuenow"] });
`;

beforeAll(async () => {
  server = await startTestServer({ accounts: { rep: { role: "rep", name: "Riley Rep" } }, demoCatalogue: true });
  forwarder = await relay(Number(new URL(libraryServerUrl).port || 80), Number(new URL(server.baseUrl).port));
  session = await startDesktopSession();
  shell = await startShellDriver(session);
});

afterAll(async () => {
  await shell?.stop();
  await session?.stop();
  await forwarder?.close();
  await server?.close();
});

describe("the desktop app against the demo catalogue", () => {
  it("signs the rep in, fills the gate, shows every item and stores every presentation file verified", async () => {
    const { driver } = shell;
    const manifest = await repManifest();
    expect(manifest.items.length).toBeGreaterThan(0);

    const email = await waitFor("the sign-in form", () => driver.findElements(By.id("login-email")).then((found) => found[0]), DEADLINE_MS);
    await driver.executeScript(TRACE_GATE);
    await email.sendKeys(server.accounts.rep!.email);
    await driver.findElement(By.id("login-password")).sendKeys(server.accounts.rep!.password);
    await driver.findElement(By.css("button[type=submit]")).click();

    await waitFor("the library grid", async () => ((await present(driver, 'ul[aria-label="Library"]')) ? true : undefined), DEADLINE_MS);
    const titles = await driver.executeScript<string[]>(
      `return [...document.querySelectorAll('ul[aria-label="Library"] > li .media-card__title')].map((title) => title.textContent);`,
    );
    expect(titles.sort()).toEqual(manifest.items.map((item) => item.title).sort());

    // The gate showed, its bar only ever rose as bytes arrived, and it let the rep in once nothing was missing.
    const trace = await driver.executeScript<number[]>("return window.__gateTrace");
    expect(trace.length).toBeGreaterThan(1);
    expect(trace).toEqual([...trace].sort((a, b) => a - b));
    expect(await present(driver, ".sync-gate")).toBe(false);

    const blobs = await invoke<StoredBlob[]>(driver, "blob_list");
    for (const item of manifest.items) {
      const artifact = item.artifacts.find((candidate) => candidate.id === item.presentationArtifactId)!;
      const blob = blobs.find((candidate) => candidate.artifactId === artifact.id);
      expect(blob, item.title).toMatchObject({
        itemId: item.itemId,
        versionId: item.currentVersionId,
        sizeBytes: artifact.sizeBytes,
        checksumSha256: artifact.checksumSha256,
      });
      // The row is only a claim: the bytes on disk must be the ones the manifest promised.
      expect(blob!.handle.startsWith(session.dataHome)).toBe(true);
      const bytes = await readFile(blob!.handle);
      expect(createHash("sha256").update(bytes).digest("hex"), item.title).toBe(artifact.checksumSha256);
    }
  });
});
