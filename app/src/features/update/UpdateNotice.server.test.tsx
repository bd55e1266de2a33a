// @vitest-environment jsdom
import { startTestServer, type TestServer } from "@orvane/server/src/testing.ts";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createHash } from "node:crypto";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { UpdateChannel } from "@orvane/shared";
import type { PublishedBuild, UpdateCheck, UpdateOutcome } from "../../platform/types.ts";
import type { ApiClient } from "../../api/client.ts";
import type { TelemetryQueue } from "../../lib/telemetry.ts";
import { StoreCore } from "../../state/store/core.ts";
import type { PresenterStore } from "../../state/store/index.ts";
import { PresenterStoreContext } from "../../state/store/react.ts";
import { MemoryPlatform } from "../../state/testing/memory-platform.ts";
import { UPDATE_RECHECK_MS } from "../../lib/update.ts";
import { UpdateNoticeModel, installedSentence, type PresentingSignal } from "../../state/store/update-notice.ts";
import { UpdateNoticeView } from "./UpdateNotice.tsx";

// The notice against the reference server's update site. The platform reads the manifest and
// verifies the installer over HTTP, answering the page the way the shell's update commands do.

const RUNNING = "0.1.28";
const MANIFEST = "latest-windows.json";

async function readSite(baseUrl: string, channel: UpdateChannel = "self"): Promise<UpdateCheck> {
  const address = `${baseUrl}/downloads/${MANIFEST}`;
  const response = await fetch(address);
  if (!response.ok) {
    // Drained, so the connection goes idle and the server can close at the end of the suite.
    await response.arrayBuffer();
    return { running: RUNNING, build: null, unavailable: `${address}: the site answered ${response.status}`, channel };
  }
  const manifest = (await response.json()) as { version: string; notes?: string; path: string; sha256: string; bytes?: number };
  const path = manifest.path.startsWith("/") ? manifest.path : `/${manifest.path}`;
  const build = { version: manifest.version, notes: manifest.notes ?? null, url: baseUrl + path, sha256: manifest.sha256, bytes: manifest.bytes ?? 0 };
  return { running: RUNNING, build, unavailable: null, channel };
}

async function fetchAndVerify(build: PublishedBuild): Promise<UpdateOutcome> {
  const bytes = Buffer.from(await (await fetch(build.url)).arrayBuffer());
  const actual = createHash("sha256").update(bytes).digest("hex");
  if (actual !== build.sha256) {
    throw new Error(`the build that arrived is not the build that was published (expected ${build.sha256}, got ${actual}). Nothing was installed.`);
  }
  const filename = build.url.slice(build.url.lastIndexOf("/") + 1);
  return { kind: "installer", filename, path: `updates/${filename}` };
}

function updateSitePlatform(channel: UpdateChannel = "self") {
  const platform = new MemoryPlatform({ capabilities: { selfUpdate: true } });
  vi.spyOn(platform, "checkForUpdate").mockImplementation(() => readSite(server.baseUrl, channel));
  const install = vi.spyOn(platform, "installUpdate").mockImplementation(fetchAndVerify);
  return { platform, install };
}

let server: TestServer;
let clock: number;

beforeAll(async () => {
  server = await startTestServer({ accounts: {} });
});
afterAll(async () => {
  await server.close();
});
beforeEach(() => {
  clock = Date.parse("2026-03-02T09:00:00Z");
  rmSync(join(server.ctx.paths.downloads, MANIFEST), { force: true });
});
afterEach(cleanup);

/** Publishes an installer and the manifest naming it; `claimed` stands in for a digest that does not match. */
function publish(version: string, { claimed, notes }: { claimed?: string; notes?: string } = {}): void {
  const name = `orvane-presenter-${version}.exe`;
  const bytes = Buffer.from(`installer ${version}`);
  writeFileSync(join(server.ctx.paths.downloads, name), bytes);
  const sha256 = claimed ?? createHash("sha256").update(bytes).digest("hex");
  const manifest = { version, notes, path: `downloads/${name}`, sha256, bytes: 2_400_000 };
  writeFileSync(join(server.ctx.paths.downloads, MANIFEST), JSON.stringify(manifest));
}

/** A window's presenting flag that a test turns on and off, as Present and Stop do. */
function presentingSwitch() {
  let active = false;
  const listeners = new Set<() => void>();
  const signal: PresentingSignal = {
    active: () => active,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  const turn = (on: boolean) => {
    active = on;
    listeners.forEach((listener) => listener());
  };
  return { signal, turn };
}

function show(channel: UpdateChannel = "self") {
  const { platform, install } = updateSitePlatform(channel);
  const presenting = presentingSwitch();
  const core = new StoreCore(platform, {} as ApiClient, {} as TelemetryQueue);
  const model = new UpdateNoticeModel(core, platform, server.baseUrl, { now: () => clock, presenting: presenting.signal });
  const store = {
    get state() {
      return core.state;
    },
    subscribe: (listener: () => void) => core.subscribe(listener),
  } as unknown as PresenterStore;
  render(
    <PresenterStoreContext.Provider value={store}>
      <UpdateNoticeView model={model} />
    </PresenterStoreContext.Provider>,
  );
  const answered = () => waitFor(() => expect(model.state.result).not.toBeNull());
  return { platform, install, model, answered, presenting: presenting.turn };
}

const chip = () => screen.queryByRole("button", { name: /^Update / });

describe("UpdateNotice against the update site", () => {
  it.each([
    ["an older build", "0.1.27"],
    ["the running build", RUNNING],
  ])("says nothing about %s", async (_label, version) => {
    publish(version);
    const { answered } = show();
    await answered();
    expect(chip()).toBeNull();
  });

  it("says nothing when nothing is published", async () => {
    const { model } = show();
    await waitFor(() => expect(model.state.result?.build).toBeNull());
    expect(chip()).toBeNull();
  });

  it("offers a newer build with its size, note and the running version, installs it and restarts into it", async () => {
    publish("0.1.29", { notes: "Decks open faster.\nFixes the blank stage." });
    const { platform, install, answered } = show();
    await answered();
    const offer = chip();
    expect(offer?.textContent).toBe("Update 0.1.29");
    expect(offer?.title).toBe("Orvane Presenter 0.1.29 is available");
    expect(offer?.getAttribute("aria-expanded")).toBe("false");

    fireEvent.click(offer as HTMLElement);
    expect(offer?.getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByText("2.3 MB")).toBeTruthy();
    // Line breaks of the note are kept as the release wrote them.
    expect(screen.getByText(/^Decks open faster/, { normalizer: (text) => text }).textContent).toBe("Decks open faster.\nFixes the blank stage.");
    expect(
      screen.getByText(
        "You are running 0.1.28. Downloading it verifies it against the digest the site published before anything is installed.",
      ),
    ).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Update now" }));
    expect(screen.getByRole("button", { name: "Getting it…" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Not now" })).toHaveProperty("disabled", true);
    await screen.findByText("Orvane Presenter 0.1.29 is installed. Restart to use it.");
    expect(screen.queryByRole("button", { name: "Update now" })).toBeNull();
    expect(install).toHaveBeenCalledTimes(1);

    fireEvent.click(screen.getByRole("button", { name: "Restart now" }));
    expect(screen.getByRole("button", { name: "Restarting…" })).toHaveProperty("disabled", true);
    expect(platform.restarts).toHaveLength(1);
  });

  it("says a laptop whose system updates bring the release gets it through them, and restarts into it", async () => {
    publish("0.1.29");
    const { install, answered } = show("system");
    install.mockResolvedValueOnce({ kind: "system", filename: "orvane-presenter", path: "" });
    await answered();
    fireEvent.click(chip() as HTMLElement);
    expect(
      screen.getByText(
        "You are running 0.1.28. This laptop gets Orvane Presenter through the system's updates, which check the release's signature; Update now asks them for it.",
      ),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Update now" }));
    await screen.findByText(installedSentence("0.1.29"));
    expect(screen.getByRole("button", { name: "Restart now" })).toBeTruthy();
  });

  it("says in one sentence why a restart failed and offers it again", async () => {
    publish("0.1.29");
    const { platform, answered } = show();
    vi.spyOn(platform, "restart").mockRejectedValueOnce(new Error("there is no program to start at /usr/bin/orvane-presenter: No such file or directory"));
    await answered();
    fireEvent.click(chip() as HTMLElement);
    fireEvent.click(screen.getByRole("button", { name: "Update now" }));
    fireEvent.click(await screen.findByRole("button", { name: "Restart now" }));
    expect((await screen.findByRole("alert")).textContent).toBe(
      "There is no program to start at /usr/bin/orvane-presenter: No such file or directory.",
    );
    expect(screen.getByRole("button", { name: "Restart now" })).toHaveProperty("disabled", false);
  });

  it("holds an install asked for while presenting until Stop, and never restarts in a meeting", async () => {
    publish("0.1.29");
    const { platform, install, model, answered, presenting } = show();
    await answered();
    fireEvent.click(chip() as HTMLElement);
    presenting(true);
    fireEvent.click(screen.getByRole("button", { name: "Update now" }));
    await act(async () => undefined);
    expect(install).not.toHaveBeenCalled();

    presenting(false);
    await screen.findByText(installedSentence("0.1.29"));
    expect(install).toHaveBeenCalledTimes(1);

    presenting(true);
    await act(() => model.restart(""));
    expect(platform.restarts).toEqual([]);
  });

  it("shows a checksum mismatch in the panel and leaves both buttons working", async () => {
    const claimed = "f".repeat(64);
    publish("0.1.29", { claimed });
    const { install, model, answered } = show();
    await answered();
    fireEvent.click(chip() as HTMLElement);
    fireEvent.click(screen.getByRole("button", { name: "Update now" }));

    const problem = await screen.findByRole("alert");
    expect(problem.textContent).toMatch(
      new RegExp(`^The build that arrived is not the build that was published \\(expected ${claimed}, got [0-9a-f]{64}\\)\\. Nothing was installed\\.$`),
    );
    const retry = screen.getByRole("button", { name: "Update now" });
    expect(retry).toHaveProperty("disabled", false);
    fireEvent.click(retry);
    await waitFor(() => expect(install).toHaveBeenCalledTimes(2));
    await waitFor(() => expect(screen.getByRole("button", { name: "Not now" })).toHaveProperty("disabled", false));
    fireEvent.click(screen.getByRole("button", { name: "Not now" }));
    expect(chip()).toBeNull();

    // The next build is offered without the earlier build's failure under its name.
    publish("0.1.30");
    clock += UPDATE_RECHECK_MS;
    await act(() => model.ask());
    fireEvent.click(chip() as HTMLElement);
    expect(screen.getByRole("button", { name: "Update now" })).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("keeps a deferred version quiet until a newer one appears, and offers it again after a restart", async () => {
    publish("0.1.29");
    const { model, answered } = show();
    await answered();
    fireEvent.click(chip() as HTMLElement);
    fireEvent.click(screen.getByRole("button", { name: "Not now" }));
    expect(chip()).toBeNull();

    publish("0.1.30");
    clock += UPDATE_RECHECK_MS;
    await act(() => model.ask());
    expect(chip()?.textContent).toBe("Update 0.1.30");

    cleanup();
    publish("0.1.29");
    const restarted = show();
    await restarted.answered();
    expect(chip()?.textContent).toBe("Update 0.1.29");
  });

  it("asks the site again on focus only once the answer has aged thirty minutes", async () => {
    publish("0.1.27");
    const { model, answered } = show();
    await answered();
    publish("0.1.29");
    clock += UPDATE_RECHECK_MS - 1;
    await act(async () => void fireEvent.focus(window));
    expect(model.state.result?.build?.version).toBe("0.1.27");
    clock += 1;
    fireEvent.focus(window);
    expect(await screen.findByRole("button", { name: "Update 0.1.29" })).toBeTruthy();
  });
});
