// @vitest-environment jsdom
import type { LibraryHealth } from "@orvane/shared";
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { MirrorFailure, MirrorInFlight, MirrorProgress } from "../../state/selectors/sync.ts";
import type { DownloadEntry } from "../../state/state.ts";
import { pillLabel } from "./mirror.ts";
import { SyncBadgeView } from "./SyncBadge.tsx";
import { SyncGate } from "./SyncGate.tsx";
import { SyncPillView } from "./SyncPill.tsx";

afterEach(cleanup);

const MB = 1024 * 1024;

function transfer(n: number, bytesDone = 0, bytesTotal = 10 * MB): MirrorInFlight {
  return { key: `item-${n}:v1`, title: `Asset ${n}`, phase: "downloading", bytesDone, bytesTotal };
}

function failure(n: number, error = "Could not be fetched"): MirrorFailure {
  return { key: `lost-${n}:v1`, title: `Lost ${n}`, error };
}

function progress(overrides: Partial<MirrorProgress> = {}): MirrorProgress {
  return {
    total: 3,
    present: 1,
    missing: 2,
    outdated: 0,
    inFlight: [],
    failures: [],
    bytesTotal: 30 * MB,
    bytesFetched: 10 * MB,
    fraction: 1 / 3,
    done: false,
    settled: false,
    ...overrides,
  };
}

function health(overrides: Partial<LibraryHealth> = {}): LibraryHealth {
  return {
    totalCount: 3,
    ready: 1,
    stale: 0,
    absent: 2,
    playableCount: 1,
    outdatedCount: 0,
    staleItemIds: [],
    bytesRemaining: 20 * MB,
    ...overrides,
  };
}

function renderGate(p: MirrorProgress, running = false, error: string | null = null) {
  const actions = { onRetry: vi.fn(), onContinue: vi.fn() };
  render(<SyncGate progress={p} error={error} running={running} {...actions} />);
  return actions;
}

describe("SyncGate", () => {
  it("stays on its working face before any pass has ended, with no way through", () => {
    renderGate(progress({ settled: false }), true);
    expect(screen.getByRole("heading", { name: "Getting this laptop ready" })).toBeTruthy();
    expect(screen.getByText("Checking the studio for anything new…")).toBeTruthy();
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("33");
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("names four transfers in flight and counts the rest", () => {
    renderGate(progress({ inFlight: [1, 2, 3, 4, 5].map((n) => transfer(n, 5 * MB)) }), true);
    expect(screen.getAllByText(/^Asset \d$/).map((node) => node.textContent)).toEqual(["Asset 1", "Asset 2", "Asset 3", "Asset 4"]);
    expect(screen.getByText("and 1 more")).toBeTruthy();
    expect(screen.getAllByText("Downloading · 5.0 MB / 10.0 MB")).toHaveLength(4);
    expect(screen.queryByText("Checking the studio for anything new…")).toBeNull();
  });

  it("turns to its stalled face once a pass has ended with items missing", () => {
    const p = progress({ settled: true, missing: 2, outdated: 1, failures: [1, 2, 3, 4].map((n) => failure(n)) });
    const { onRetry, onContinue } = renderGate(p, false, "The library server could not be reached.");
    expect(screen.getByRole("heading", { name: "Some of the portfolio is missing" })).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe("The library server could not be reached.");
    expect(screen.getByRole("heading", { name: "4 assets could not be fetched" })).toBeTruthy();
    expect(screen.getAllByText("Could not be fetched")).toHaveLength(3);
    expect(screen.getByText("and 1 more")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    fireEvent.click(screen.getByRole("button", { name: "Continue with 3 missing" }));
    expect(onRetry).toHaveBeenCalledOnce();
    expect(onContinue).toHaveBeenCalledOnce();
  });

  it("speaks of one asset in the singular", () => {
    renderGate(progress({ total: 1, present: 0, missing: 1, settled: true, failures: [failure(1, "Checksum mismatch")] }));
    expect(screen.getByText(/^0 of 1 asset on this laptop/)).toBeTruthy();
    expect(screen.getByRole("heading", { name: "1 asset could not be fetched" })).toBeTruthy();
  });
});

describe("pillLabel", () => {
  const long = "A forty character title for the showreel";
  it.each([
    ["checking", { running: true, inFlight: [], failed: 0, missing: 2 }, "Checking the catalogue…"],
    ["one long title", { running: true, inFlight: [{ ...transfer(1, 4, 10), title: long }], failed: 0, missing: 2 }, "Getting A forty character title f… — 40%"],
    ["one of unknown size", { running: true, inFlight: [transfer(1, 0, 0)], failed: 0, missing: 2 }, "Getting Asset 1"],
    ["several, slowest quoted", { running: true, inFlight: [transfer(1, 9, 10), transfer(2, 2, 10), transfer(3, 5, 10)], failed: 0, missing: 3 }, "Getting 3 — 20%"],
    ["several, slowest of unknown size", { running: true, inFlight: [transfer(1, 9, 10), transfer(2, 0, 0)], failed: 0, missing: 3 }, "Getting 2"],
    ["failures", { running: false, inFlight: [], failed: 2, missing: 2 }, "2 could not be fetched"],
    ["missing", { running: false, inFlight: [], failed: 0, missing: 4 }, "4 still to fetch"],
    ["complete", { running: false, inFlight: [], failed: 0, missing: 0 }, "Everything in the catalogue is here"],
  ])("%s", (_case, facts, label) => {
    expect(pillLabel(facts)).toBe(label);
  });
});

describe("SyncPillView", () => {
  it("reads Loading until a catalogue is held", () => {
    render(<SyncPillView progress={progress()} health={null} running={false} outage={null} nowMs={0} onSync={() => {}} />);
    expect(screen.getByTitle("Reading the catalogue").textContent).toBe("Loading");
  });

  it("while running, makes the wrapper the tab stop and names every one of five transfers", () => {
    const inFlight = [1, 2, 3, 4, 5].map((n) => transfer(n, n * MB));
    render(<SyncPillView progress={progress({ inFlight })} health={health()} running outage={null} nowMs={0} onSync={() => {}} />);
    const wrapper = screen.getByLabelText("Mirror progress: Getting 5 — 10%");
    expect(wrapper.tabIndex).toBe(0);
    expect(screen.getByRole("button")).toHaveProperty("disabled", true);

    fireEvent.focus(wrapper);
    const panel = screen.getByRole("region", { name: "Mirroring the portfolio" });
    expect(within(panel).getAllByTitle(/^Asset \d$/)).toHaveLength(5);
    expect(within(panel).getByRole("progressbar", { name: "Asset 3: Downloading" }).getAttribute("aria-valuenow")).toBe("30");
    expect(within(panel).getByText("Downloading · 3.0 MB of 10.0 MB")).toBeTruthy();
    fireEvent.blur(wrapper);
    expect(screen.queryByRole("region")).toBeNull();
  });

  it("when idle, the button starts a pass and the panel says nothing is arriving", () => {
    const onSync = vi.fn();
    render(<SyncPillView progress={progress()} health={health()} running={false} outage={null} nowMs={0} onSync={onSync} />);
    const button = screen.getByRole("button", { name: "2 still to fetch" });
    fireEvent.pointerEnter(button.parentElement!);
    expect(screen.getByText("1 of 3 published assets on this laptop · 2 items still to fetch")).toBeTruthy();
    expect(screen.getByText("Nothing is arriving. Click to check for a newer catalogue.")).toBeTruthy();
    fireEvent.click(button);
    expect(onSync).toHaveBeenCalledOnce();
  });
});

describe("SyncBadgeView", () => {
  function entry(phase: DownloadEntry["phase"], n: number): DownloadEntry {
    return { key: `i${n}:v1`, itemId: `i${n}`, title: `Item ${n}`, phase, bytesDone: 0, totalBytes: 10 };
  }

  it("counts a running and a failed transfer apart", () => {
    render(
      <SyncBadgeView
        health={health({ stale: 1, outdatedCount: 1, playableCount: 2, absent: 1 })}
        catalogueChanged={false}
        outage={null}
        nowMs={0}
        downloads={[entry("downloading", 1), entry("failed", 2)]}
        running={false}
        onSync={() => {}}
      />,
    );
    expect(screen.getByText("1 item outdated · syncing")).toBeTruthy();
    expect(screen.getByText("· 1 downloading")).toBeTruthy();
    expect(screen.getByText("1 failed")).toBeTruthy();
    expect(screen.getByText("1 ready · 1 not downloaded · 1 outdated")).toBeTruthy();
  });

  it.each([
    [false, "Catalogue changed — syncing will update it", "Sync now"],
    [true, "2 items not downloaded yet", "Syncing…"],
  ])("with a changed catalogue and running=%s says %s", (running, text, button) => {
    render(<SyncBadgeView health={health()} catalogueChanged outage={null} nowMs={0} downloads={[]} running={running} onSync={() => {}} compact />);
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByRole("button", { name: button })).toHaveProperty("disabled", running);
    expect(screen.queryByText(/ready ·/)).toBeNull();
  });
});

describe("while the library server cannot be reached", () => {
  const now = 30 * 60_000;
  const outage = { lastReachedAtMs: now - 12 * 60_000 };

  it("the chip says so with when it was last reached, and the panel says what still works", () => {
    const onSync = vi.fn();
    render(<SyncPillView progress={progress()} health={health()} running={false} outage={outage} nowMs={now} onSync={onSync} />);
    const button = screen.getByRole("button", { name: "Cannot reach the library server last reached 12m ago" });
    fireEvent.pointerEnter(button.parentElement!);
    expect(screen.getByRole("status").textContent).toMatch(/^Cannot reach the library server, last reached 12m ago\. Everything on this laptop still presents\./);
    expect(screen.queryByText("Nothing is arriving. Click to check for a newer catalogue.")).toBeNull();
    fireEvent.click(button);
    expect(onSync).toHaveBeenCalledOnce();
  });

  it("a running pass speaks for itself", () => {
    render(<SyncPillView progress={progress()} health={health()} running outage={outage} nowMs={now} onSync={() => {}} />);
    expect(screen.getByLabelText("Mirror progress: Checking the catalogue…")).toBeTruthy();
  });

  it.each([
    ["a complete library", health({ absent: 0, ready: 3, playableCount: 3 }), "sync-badge--warn"],
    ["a changed catalogue", health(), "sync-badge--warn"],
  ])("the status bar over %s never claims to be up to date", (_name, libraryHealth, severity) => {
    const { container } = render(
      <SyncBadgeView health={libraryHealth} catalogueChanged outage={outage} nowMs={now} downloads={[]} running={false} onSync={() => {}} compact />,
    );
    expect(screen.getByRole("status").firstElementChild?.textContent).toBe("Cannot reach the library server · last reached 12m ago");
    expect(container.querySelector(".sync-badge")?.classList.contains(severity)).toBe(true);
    expect(screen.queryByText(/up to date/)).toBeNull();
  });
});
