import { createHash } from "node:crypto";
import { readFile } from "node:fs/promises";
import type { CatalogManifest } from "@orvane/shared";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { StoredBlob } from "../../src/platform/types.ts";
import { invoke, isShown, signInAsRep, startAppSession, waitForLibraryGrid, type AppSession } from "./app-session.ts";

let app: AppSession;

async function repManifest(): Promise<CatalogManifest> {
  const { server } = app;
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
  app = await startAppSession();
});

afterAll(async () => {
  await app?.stop();
});

describe("the desktop app against the demo catalogue", () => {
  it("signs the rep in, fills the gate, shows every item and stores every presentation file verified", async () => {
    const { driver, desktop } = app;
    const manifest = await repManifest();
    expect(manifest.items.length).toBeGreaterThan(0);

    await signInAsRep(app, TRACE_GATE);
    await waitForLibraryGrid(driver);
    const titles = await driver.executeScript<string[]>(
      `return [...document.querySelectorAll('[role="list"][aria-label="Library"] [role="listitem"] .media-card__title')].map((title) => title.textContent);`,
    );
    expect(titles.sort()).toEqual(manifest.items.map((item) => item.title).sort());

    // The gate showed, its bar never fell, and it let the rep in once nothing was missing. The gate
    // redraws twice a second, so the small demo library may be here before a second value.
    const trace = await driver.executeScript<number[]>("return window.__gateTrace");
    expect(trace.length).toBeGreaterThan(0);
    expect(trace).toEqual([...trace].sort((a, b) => a - b));
    expect(await isShown(driver, ".sync-gate")).toBe(false);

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
      expect(blob!.handle.startsWith(desktop.dataHome)).toBe(true);
      const bytes = await readFile(blob!.handle);
      expect(createHash("sha256").update(bytes).digest("hex"), item.title).toBe(artifact.checksumSha256);
    }
  });
});
