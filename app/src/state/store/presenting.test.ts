import type { ManifestItem } from "@orvane/shared";
import { afterEach, describe, expect, it, vi } from "vitest";
import { emptyStageState, type StageReport, type StageWindowInfo } from "../../platform/types.ts";
import { blob, item, manifest } from "../testing/fixtures.ts";
import { MemoryPlatform, type MemoryPlatformOptions } from "../testing/memory-platform.ts";
import type { PresenterStore } from "./index.ts";
import { createPresenterStore } from "./index.ts";
import { NOTHING_SELECTED, NOT_ON_DEVICE, NO_STAGE_TO_CLOSE, RUN_OF_SHOW_EMPTY, STAGE_CLOSE_CHECK_MS, STAGE_LOAD_CHECK_MS } from "./presenting.ts";

// Nothing listens on the discard port: the catalogue refresh and telemetry flush after Stop fail
// quietly, which is what they do offline.
const OFFLINE = "http://127.0.0.1:9";

const stores: PresenterStore[] = [];
afterEach(() => {
  for (const store of stores.splice(0)) store.dispose();
  vi.useRealTimers();
});

function deck(id: string, pageCount: number): ManifestItem {
  const base = item({ id, kind: "deck" });
  return { ...base, artifacts: base.artifacts.map((a) => ({ ...a, mime: "application/pdf", pageCount })) };
}

/** A window whose library holds a video, a deck and an image; the image has no stored file. */
async function windowWith(options: MemoryPlatformOptions = {}) {
  const platform = new MemoryPlatform(options);
  const store = createPresenterStore({ platform, baseUrl: OFFLINE });
  stores.push(store);
  await store.booted;
  const items = [item({ id: "video" }), deck("deck", 14), item({ id: "image", kind: "image" }), item({ id: "outdated", version: "outdated-v2" })];
  store.core.dispatch({ type: "catalogue-applied", manifest: manifest(items), local: store.state.local, goneItemIds: [] });
  store.core.dispatch({ type: "record-restored", local: store.state.local, blobs: { video: blob("video"), deck: blob("deck"), outdated: blob("outdated", "outdated-v1") } });
  return { store, platform };
}

const lastBroadcast = (platform: MemoryPlatform) => platform.broadcasts.at(-1);
const stageWindow = (overrides: Partial<StageWindowInfo>): StageWindowInfo => ({
  label: "stage",
  url: "app://ui/index.html",
  visible: true,
  title: "Orvane Presenter 0.1.28 — Stage",
  mounted: true,
  minimised: false,
  monitor: 0,
  composited: true,
  backend: "x11",
  ...overrides,
});

describe("putting entries on the Stage", () => {
  it("presents a stored item: state, broadcast with the stored file's address, Stage window opened", async () => {
    const { store, platform } = await windowWith();
    await store.present(["video", "deck"], 0);

    expect(store.state.presenting).toMatchObject({ active: true, queue: ["video", "deck"], index: 0, deckPage: 1 });
    expect(store.state.stageUrl).toBe("memory:///blobs/video-video-v1-video-v1-file.bin");
    expect(lastBroadcast(platform)).toEqual({
      blank: false,
      kind: "video",
      itemId: "video",
      title: "video",
      url: store.state.stageUrl,
      mime: "video/mp4",
      pageCount: null,
      deckPage: 1,
      cueInMs: null,
      cueOutMs: null,
      stale: false,
    });
    expect(platform.stageOpen).toBe(true);
  });

  it.each<[string, (store: PresenterStore) => Promise<void>, (store: PresenterStore) => Promise<void>]>([
    ["Next", async () => undefined, (store) => store.next()],
    ["Next on a blanked Stage", (store) => store.setBlank(true), (store) => store.next()],
    ["Previous", (store) => store.next(), (store) => store.previous()],
    ["a list presented while presenting", async () => undefined, (store) => store.present(["outdated", "video"], 0)],
    ["Next after Stop", (store) => store.stopPresenting(), (store) => store.next()],
  ])("redraws the cockpit once for %s, with the new entry, its address and the Stage unblanked", async (_move, before, move) => {
    const { store } = await windowWith();
    await store.present(["video", "deck"], 0);
    await before(store);
    const drawn: { itemId: string | undefined; url: string | null; blank: boolean }[] = [];
    // Opening the Stage window is news of its own; what is counted is the presentation changing.
    let seen = { presenting: store.state.presenting, url: store.state.stageUrl };
    store.subscribe(() => {
      const { presenting, stageUrl } = store.state;
      if (presenting === seen.presenting && stageUrl === seen.url) return;
      seen = { presenting, url: stageUrl };
      drawn.push({ itemId: presenting.queue[presenting.index], url: stageUrl, blank: presenting.blank });
    });
    await move(store);
    expect(drawn).toHaveLength(1);
    expect(drawn[0]!.url).toContain(`/${drawn[0]!.itemId}-`);
    expect(drawn[0]!.blank).toBe(false);
  });

  it.each([
    ["an item with no stored file", () => ["image"], 0, NOT_ON_DEVICE],
    ["an index past the end", () => ["video"], 3, NOTHING_SELECTED],
  ])("refuses %s with a notice and starts nothing", async (_label, ids, index, notice) => {
    const { store, platform } = await windowWith();
    await store.present(ids(), index);
    expect(store.state.notice).toBe(notice);
    expect(store.state.presenting.active).toBe(false);
    expect(platform.broadcasts).toEqual([]);
    expect(platform.stageOpen).toBe(false);
  });

  it("keeps a running presentation on its item when the next entry is not on the laptop", async () => {
    const { store } = await windowWith();
    await store.present(["video", "image"], 0);
    await store.next();
    expect(store.state.notice).toBe(NOT_ON_DEVICE);
    expect(store.state.presenting).toMatchObject({ active: true, index: 0 });
  });

  it("marks an outdated copy stale and still presents it", async () => {
    const { store, platform } = await windowWith();
    await store.present(["outdated"], 0);
    expect(lastBroadcast(platform)).toMatchObject({ itemId: "outdated", stale: true, blank: false });
    expect(store.stageState().stale).toBe(true);
  });

  it("opens the next deck on page 1 after page 14 of another", async () => {
    const { store, platform } = await windowWith();
    await store.present(["deck", "video"], 0);
    await store.setDeckPage(14);
    await store.next();
    expect(lastBroadcast(platform)).toMatchObject({ itemId: "video", deckPage: 1 });
    expect(store.state.presenting.deckPage).toBe(1);
  });

  it("does nothing, and closes no telemetry slot, for next on the last entry or previous on the first", async () => {
    const { store, platform } = await windowWith();
    const record = vi.spyOn(store.core.telemetry, "record");
    await store.present(["video", "deck"], 1);
    await store.next();
    await store.goto(0);
    await store.previous();
    expect(store.state.presenting.index).toBe(0);
    expect(store.state.notice).toBeNull();
    expect(platform.broadcasts.map((state) => state.itemId)).toEqual(["deck", "video"]);
    expect(record).toHaveBeenCalledTimes(1);
  });

  it("records each slot with the version on screen when it opened, even for the same item again", async () => {
    vi.useFakeTimers({ toFake: ["Date"], now: Date.parse("2026-03-02T09:00:00Z") });
    const { store } = await windowWith();
    await store.present(["video", "video"], 0);
    vi.setSystemTime(Date.parse("2026-03-02T09:00:05Z"));
    await store.next();
    vi.setSystemTime(Date.parse("2026-03-02T09:00:08Z"));
    await store.stopPresenting();
    expect(store.core.telemetry.snapshot().pending).toMatchObject([
      { itemId: "video", versionId: "video-v1", runOfShowId: null, startedAt: "2026-03-02T09:00:00.000Z", endedAt: "2026-03-02T09:00:05.000Z" },
      { itemId: "video", versionId: "video-v1", startedAt: "2026-03-02T09:00:05.000Z", endedAt: "2026-03-02T09:00:08.000Z" },
    ]);
  });

  it("replaces the queue when a different list is presented mid-presentation, so the cockpit names what is on screen", async () => {
    const { store } = await windowWith();
    await store.present(["video", "deck"], 0);
    await store.present(["outdated", "video"], 0);
    expect(store.state.presenting).toMatchObject({ active: true, queue: ["outdated", "video"], index: 0 });
    expect(store.stageState().itemId).toBe("outdated");
  });

  it("presents a held suggestion from its first slot when the selection is not in it", async () => {
    const { store } = await windowWith();
    const slot = (itemId: string) => ({ itemId, arc: "hook" as const, reason: "" });
    store.core.dispatch({ type: "suggestion", suggestion: { slots: [slot("deck"), slot("video")], notes: [], totalSeconds: 0, targetSeconds: 0 } });
    store.selectItem("outdated");
    await store.presentSelection();
    expect(store.state.presenting).toMatchObject({ queue: ["deck", "video"], index: 0 });
    store.core.dispatch({ type: "present-stop" });
    store.selectItem("video");
    await store.presentSelection();
    expect(store.state.presenting).toMatchObject({ queue: ["deck", "video"], index: 1 });
  });

  it("reports the Stage window's own failure to open and keeps presenting in this window", async () => {
    const { store, platform } = await windowWith();
    vi.spyOn(platform, "openStageWindow").mockRejectedValue(new Error("could not open the stage window: no display"));
    await store.present(["video"], 0);
    expect(store.state.notice).toBe("could not open the stage window: no display");
    expect(store.state.presenting.active).toBe(true);
  });
});

describe("the Stage window opens once", () => {
  it("opens it for the entry that starts presenting and never again for later entries", async () => {
    const { store, platform } = await windowWith();
    const open = vi.spyOn(platform, "openStageWindow");
    await store.present(["video", "deck", "outdated"], 0);
    await store.next();
    platform.press("nextItem");
    await vi.waitFor(() => expect(store.state.presenting.index).toBe(2));
    await store.previous();
    await store.goto(0);
    await store.setBlank(true);
    await store.setBlank(false);
    expect(open).toHaveBeenCalledTimes(1);
  });

  it("moves three entries for three quick presses of Next, however slowly the addresses resolve", async () => {
    const { store, platform } = await windowWith();
    await store.present(["video", "deck", "outdated", "video"], 0);
    const resolve = platform.resolveUrl.bind(platform);
    vi.spyOn(platform, "resolveUrl").mockImplementation(async (blob) => {
      await new Promise((settle) => setTimeout(settle, 5));
      return resolve(blob);
    });
    await Promise.all([store.next(), store.next(), store.next()]);
    expect(store.state.presenting.index).toBe(3);
    expect(platform.broadcasts.map((state) => state.itemId)).toEqual(["video", "deck", "outdated", "video"]);
  });

  it("checks the Stage window only after an open, never after a move", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const { store, platform } = await windowWith();
    const report = vi.spyOn(platform, "windowReport");
    await store.present(["video", "deck"], 0);
    await store.next();
    await vi.advanceTimersByTimeAsync(STAGE_LOAD_CHECK_MS * 3);
    // Once at once, for whether a covered Stage reaches the meeting; once later, for the page in it.
    expect(report).toHaveBeenCalledTimes(2);
  });
});

describe("a Stage window the rep closed or minimised", () => {
  it("knows at once that the Stage was closed, opens it again on the next entry, and Stop says nothing of it", async () => {
    const { store, platform } = await windowWith();
    const open = vi.spyOn(platform, "openStageWindow");
    await store.present(["video", "deck", "outdated"], 0);
    expect(store.state.stageLink.status.window).toBe("open");

    platform.stageWindowChanged("closed");
    expect(store.state.stageLink.status.window).toBe("closed");
    await store.next();
    expect(open).toHaveBeenCalledTimes(2);
    expect(platform.stageOpen).toBe(true);
    expect(store.state.stageLink.status.window).toBe("open");

    platform.stageWindowChanged("closed");
    await store.stopPresenting();
    expect(store.state.notice).toBeNull();
    expect(store.state.error).toBeNull();
    expect(store.state.stageLink.status.window).toBeNull();
  });

  it("brings a minimised Stage back on the next entry, or when the rep asks", async () => {
    const { store, platform } = await windowWith();
    await store.present(["video", "deck"], 0);
    platform.stageWindowChanged("minimised");
    expect(store.state.stageLink.status.window).toBe("minimised");
    await store.next();
    expect(platform.stageMinimised).toBe(false);
    expect(store.state.stageLink.status.window).toBe("open");

    platform.stageWindowChanged("minimised");
    await store.reopenStage();
    expect(platform.stageMinimised).toBe(false);
    expect(store.state.stageLink.status.window).toBe("open");
  });

  it("ignores what happens to a Stage window while nothing is presented", async () => {
    const { store, platform } = await windowWith();
    platform.stageWindowChanged("closed");
    expect(store.state.stageLink.status.window).toBeNull();
    const open = vi.spyOn(platform, "openStageWindow");
    await store.reopenStage();
    expect(open).not.toHaveBeenCalled();
  });

  it.each([
    ["no compositor, the Stage on the cockpit's screen", false, 0, true],
    ["no compositor, the Stage on a screen of its own", false, 1, false],
    ["a compositor, the Stage on the cockpit's screen", true, 0, false],
  ])("with %s, says whether covering the Stage blanks the meeting", async (_label, composited, monitor, blanks) => {
    const { store, platform } = await windowWith();
    platform.composited = composited;
    platform.stageMonitor = monitor;
    await store.present(["video"], 0);
    await vi.waitFor(() => expect(store.state.stageLink.status.coverBlanksMeeting).toBe(blanks));
  });
});

describe("what the Stage window reports", () => {
  const report = (url: string | null, fields: Partial<StageReport> = {}): StageReport => ({ url, assetError: null, linkRefusal: null, video: null, ...fields });

  it("keeps the report about the address on the Stage, and forgets it when the entry moves", async () => {
    const { store, platform } = await windowWith();
    await store.present(["video", "deck"], 0);
    await platform.reportStage(report("memory:///elsewhere", { assetError: "The video could not be read from this laptop." }));
    expect(store.state.stageLink.report).toBeNull();
    const onStage = report(store.state.stageUrl, { assetError: "The video could not be read from this laptop." });
    await platform.reportStage(onStage);
    expect(store.state.stageLink.report).toEqual(onStage);
    await store.next();
    expect(store.state.stageLink.report).toBeNull();
  });

  it.each([
    ["play", () => (s: PresenterStore) => s.playStageVideo(), { action: "play" }],
    ["pause", () => (s: PresenterStore) => s.pauseStageVideo(), { action: "pause" }],
    ["mute", () => (s: PresenterStore) => s.setStageVideoMuted(true), { action: "mute" }],
    ["unmute", () => (s: PresenterStore) => s.setStageVideoMuted(false), { action: "unmute" }],
    ["seek", () => (s: PresenterStore) => s.seekStageVideo(42), { action: "seek", seconds: 42 }],
  ])("relays %s to the video on the Stage by its address", async (_label, operation, command) => {
    const { store, platform } = await windowWith();
    await operation()(store);
    expect(platform.videoCommands).toEqual([]);
    await store.present(["video"], 0);
    await operation()(store);
    expect(platform.videoCommands).toEqual([{ ...command, url: store.state.stageUrl }]);
  });
});

describe("the load check five seconds after opening", () => {
  it.each([
    [false, true],
    [null, false],
    [true, false],
  ])("a Stage window reporting mounted %s is an error: %s", async (mounted, error) => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const { store, platform } = await windowWith();
    const report = vi.spyOn(platform, "windowReport").mockResolvedValue([stageWindow({ mounted, url: "" })]);
    await store.present(["video"], 0);
    // The first report, at once, is for whether a covered Stage reaches the meeting.
    await vi.advanceTimersByTimeAsync(STAGE_LOAD_CHECK_MS - 1);
    expect(report).toHaveBeenCalledTimes(1);
    expect(store.state.error).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(report).toHaveBeenCalledTimes(2);
    expect(store.state.error).toBe(
      error
        ? "The Stage window opened but no page loaded in it, so the client's screen is black: stage — no address, visible. Press Present again — the same window is reused and a second attempt usually loads it — and quit every other copy of Orvane Presenter, because a window left behind by an older install looks exactly like this one."
        : null,
    );
  });
});

describe("Stop", () => {
  const main: StageWindowInfo = {
    label: "main",
    url: "app://ui/index.html",
    visible: true,
    title: "Orvane Presenter",
    mounted: false,
    minimised: false,
    monitor: 0,
    composited: true,
    backend: "x11",
  };

  it.each([
    ["the Stage window closed", true, [main], null, null],
    ["there was no Stage window and nothing else is open", false, [main], null, NO_STAGE_TO_CLOSE],
    [
      "the Stage window did not close",
      true,
      [main, stageWindow({})],
      "The Stage window did not close: stage — app://ui/index.html, visible",
      null,
    ],
    [
      "a stage window the close could not find",
      false,
      [main, stageWindow({ url: "app://ui/old.html" })],
      "A window called stage is open that the close command could not find: stage — app://ui/old.html, visible",
      null,
    ],
    [
      "there was no Stage window but another visible window remains",
      false,
      [main, stageWindow({ label: "stray", url: "" }), stageWindow({ label: "helper", visible: false })],
      "The Stage window closed, and these windows did not: stray — no address, visible",
      null,
    ],
    ["a hidden stage window lingers", true, [main, stageWindow({ visible: false })], null, null],
  ])("when %s", async (_label, existed, report, error, notice) => {
    const { store, platform } = await windowWith();
    await store.present(["video"], 0);
    vi.spyOn(platform, "closeStageWindow").mockResolvedValue({ existed, labels: report.map((w) => w.label) });
    vi.spyOn(platform, "windowReport").mockResolvedValue(report);
    await store.stopPresenting();
    expect(store.state.error).toBe(error);
    expect(store.state.notice).toBe(notice);
    expect(store.state.presenting.active).toBe(false);
    expect(store.state.stageUrl).toBeNull();
    expect(lastBroadcast(platform)).toMatchObject({ blank: true, itemId: null, deckPage: 1 });
  });

  it("asks for the report only after giving the shell time to tear the window down", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const { store, platform } = await windowWith();
    await store.present(["video"], 0);
    const report = vi.spyOn(platform, "windowReport");
    const stopped = store.stopPresenting();
    await vi.advanceTimersByTimeAsync(STAGE_CLOSE_CHECK_MS - 1);
    expect(report).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await stopped;
    expect(report).toHaveBeenCalledTimes(1);
    expect(store.state.error).toBeNull();
  });

  it("names the failure when the close command fails", async () => {
    const { store, platform } = await windowWith();
    await store.present(["video"], 0);
    vi.spyOn(platform, "closeStageWindow").mockRejectedValue(new Error("could not close the stage window: gone"));
    await store.stopPresenting();
    expect(store.state.error).toBe("The Stage window would not close: could not close the stage window: gone");
  });

  it("says nothing about a Stage window in a browser tab, which never has one", async () => {
    const { store } = await windowWith({ capabilities: { multiWindow: false } });
    await store.present(["video"], 0);
    await store.stopPresenting();
    expect(store.state.notice).toBeNull();
    expect(store.state.error).toBeNull();
  });
});

describe("talking with the Stage window", () => {
  it("answers a stage request with the current item and the blank flag", async () => {
    const { store, platform } = await windowWith();
    await store.present(["deck"], 0);
    await store.setDeckPage(3);
    await platform.requestStageState();
    await vi.waitFor(() => expect(platform.broadcasts).toHaveLength(3));
    expect(lastBroadcast(platform)).toMatchObject({ itemId: "deck", blank: false, deckPage: 3, pageCount: 14, mime: "video/mp4" });

    await store.setBlank(true);
    await platform.requestStageState();
    await vi.waitFor(() => expect(platform.broadcasts).toHaveLength(5));
    // The blank still names the deck and its page, so resuming it puts the same page back.
    expect(lastBroadcast(platform)).toEqual({ ...emptyStageState, itemId: "deck", kind: "deck", deckPage: 3 });
  });

  it("answers blank when nothing is presented, whatever is selected in the library", async () => {
    const { store, platform } = await windowWith();
    store.selectItem("video");
    await platform.requestStageState();
    await vi.waitFor(() => expect(platform.broadcasts).toHaveLength(1));
    expect(lastBroadcast(platform)).toMatchObject({ blank: true, itemId: null, url: null });
  });

  it("never answers from the Stage window itself, nor registers the keys there", async () => {
    const { platform } = await windowWith({ stageWindow: true });
    await platform.requestStageState();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(platform.broadcasts).toEqual([]);
    expect(platform.shortcuts).toEqual([]);
  });

  it.each([
    ["the current deck", "deck", 7],
    ["another item", "video", 1],
  ])("follows a page announced by the Stage for %s", async (_label, itemId, page) => {
    const { store, platform } = await windowWith();
    await store.present(["deck"], 0);
    await platform.broadcastStage({ ...store.stageState(), itemId, deckPage: 7 });
    expect(store.state.presenting.deckPage).toBe(page);
  });

  it("broadcasts page 1 for a deck page of 0", async () => {
    const { store, platform } = await windowWith();
    await store.present(["deck"], 0);
    await store.setDeckPage(0);
    expect(lastBroadcast(platform)?.deckPage).toBe(1);
  });
});

describe("the clock and the keys", () => {
  it("ticks every second while presenting and stops with the presentation", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"], now: 0 });
    const { store } = await windowWith({ capabilities: { multiWindow: false } });
    await store.present(["video"], 0);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(store.state.presenting.elapsedMs).toBe(3_000);
    await store.stopPresenting();
    await vi.advanceTimersByTimeAsync(3_000);
    expect(store.state.presenting.elapsedMs).toBe(3_000);
  });

  it("takes the system-wide keys from Present to Stop only, and acts on the latest state", async () => {
    const { store, platform } = await windowWith();
    // Other programs keep their keys between meetings.
    expect(platform.shortcuts).toEqual([]);
    await store.present(["video", "deck", "outdated"], 0);
    await vi.waitFor(() => expect(platform.shortcuts.map((binding) => binding.accelerator)).toContain("PageDown"));
    expect(new Set(platform.shortcuts.map((binding) => binding.action))).toEqual(
      new Set(["stepForward", "stepBack", "toggleBlank", "nextItem", "previousItem", "presentFromStart", "presentFromSelection"]),
    );
    platform.press("nextItem");
    await vi.waitFor(() => expect(store.state.presenting.index).toBe(1));
    platform.press("toggleBlank");
    await vi.waitFor(() => expect(store.state.presenting.blank).toBe(true));
    platform.press("toggleBlank");
    await vi.waitFor(() => expect(store.state.presenting.blank).toBe(false));
    platform.press("toggleBlank");
    await vi.waitFor(() => expect(store.state.presenting.blank).toBe(true));
    // Moving on shows the next entry, so the flag follows and the next press blanks again.
    platform.press("previousItem");
    await vi.waitFor(() => expect(store.state.presenting).toMatchObject({ index: 0, blank: false }));
    expect(lastBroadcast(platform)).toMatchObject({ itemId: "video", blank: false });

    await store.stopPresenting();
    await vi.waitFor(() => expect(platform.shortcuts).toEqual([]));
  });

  it("steps a deck's pages and crosses to the neighbouring entry at its ends", async () => {
    const { store, platform } = await windowWith();
    await store.present(["video", "deck", "outdated"], 1);
    await vi.waitFor(() => expect(platform.shortcuts).not.toEqual([]));
    platform.press("stepBack");
    await vi.waitFor(() => expect(store.state.presenting.index).toBe(0));
    platform.press("stepForward");
    await vi.waitFor(() => expect(store.state.presenting).toMatchObject({ index: 1, deckPage: 1 }));
    await store.setDeckPage(13);
    platform.press("stepForward");
    await vi.waitFor(() => expect(lastBroadcast(platform)).toMatchObject({ itemId: "deck", deckPage: 14 }));
    // A held key pages to the end and stops; a fresh press past it moves on.
    await store.step(1, { held: true });
    expect(store.state.presenting).toMatchObject({ index: 1, deckPage: 14 });
    platform.press("stepForward");
    await vi.waitFor(() => expect(store.state.presenting).toMatchObject({ index: 2, deckPage: 1 }));
  });

  it.each<[string, "start" | "selection", string | null, number]>([
    ["from its start", "start", "deck", 0],
    ["from the selected entry", "selection", "deck", 1],
    ["from its start when the selection is not in it", "selection", "outdated", 0],
  ])("presents the run of show %s", async (_case, from, selected, index) => {
    const { store } = await windowWith();
    store.core.dispatch({ type: "plan-set", itemIds: ["video", "deck"] });
    store.core.dispatch({ type: "select-item", itemId: selected });
    await store.presentRunOfShow(from);
    expect(store.state.presenting).toMatchObject({ active: true, queue: ["video", "deck"], index });
  });

  it("says so when there is no run of show to present", async () => {
    const { store } = await windowWith();
    await store.presentRunOfShow("start");
    expect(store.state.presenting.active).toBe(false);
    expect(store.state.notice).toBe(RUN_OF_SHOW_EMPTY);
  });

  it("lets the keys go while the keys panel is open, and follows the rep's changes", async () => {
    const { store, platform } = await windowWith();
    await store.present(["video"], 0);
    await vi.waitFor(() => expect(platform.shortcuts).not.toEqual([]));
    store.setKeysPanelOpen(true);
    await vi.waitFor(() => expect(platform.shortcuts).toEqual([]));
    await store.removeKey("toggleBlank", "B");
    store.setKeysPanelOpen(false);
    await vi.waitFor(() => expect(platform.shortcuts).not.toEqual([]));
    const blankKeys = platform.shortcuts.filter((binding) => binding.action === "toggleBlank").map((binding) => binding.accelerator);
    expect(blankKeys).toEqual(["Period", "CommandOrControl+B"]);
  });

  it("keeps the keys a desktop lends bound while the panel is open, quiet, and asks the desktop for their triggers again", async () => {
    const { store, platform } = await windowWith();
    await store.present(["video", "deck"], 0);
    await vi.waitFor(() => expect(platform.shortcuts).not.toEqual([]));
    const next = platform.shortcuts.find((binding) => binding.action === "nextItem")!;
    platform.setShortcutReach({
      backend: "wayland",
      keys: [{ action: "nextItem", accelerator: next.accelerator, systemWide: true, trigger: "LOGO+n" }],
      error: null,
      triggerSettings: "dialog",
    });
    store.setKeysPanelOpen(true);
    expect(platform.shortcuts).not.toEqual([]);
    expect(platform.reachRefreshes).toBe(1);
    platform.press("nextItem");
    await Promise.resolve();
    expect(store.state.presenting.index).toBe(0);

    store.setKeysPanelOpen(false);
    platform.press("nextItem");
    await vi.waitFor(() => expect(store.state.presenting.index).toBe(1));
  });
});

describe("the meeting in numbers", () => {
  it("times each entry and each deck page the client saw, leaving out blanked time, and keeps it with the person's record", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    const at = (seconds: number) => vi.setSystemTime(Date.UTC(2027, 0, 4, 9, 0, seconds));
    at(0);
    const { store, platform } = await windowWith();
    store.core.takeAccount("rep-1");
    await store.present(["video", "deck", "video"], 0);
    at(40);
    await store.next();
    at(70);
    await store.setDeckPage(2);
    at(80);
    await store.setBlank(true);
    at(200);
    await store.setBlank(false);
    at(215);
    await store.setDeckPage(1);
    at(220);
    await store.next();
    at(225);
    await store.stopPresenting();

    const [meeting] = store.state.meetings;
    expect(meeting).toEqual({
      startedAt: "2027-01-04T09:00:00.000Z",
      endedAt: "2027-01-04T09:03:45.000Z",
      entries: [
        { position: 0, itemId: "video", title: "video", kind: "video", shownMs: 40_000, budgetMs: expect.any(Number), pages: [] },
        {
          position: 1,
          itemId: "deck",
          title: "deck",
          kind: "deck",
          shownMs: 60_000,
          budgetMs: expect.any(Number),
          pages: [
            { page: 1, shownMs: 35_000, budgetMs: 30_000 },
            { page: 2, shownMs: 25_000, budgetMs: 30_000 },
          ],
        },
        { position: 2, itemId: "video", title: "video", kind: "video", shownMs: 5_000, budgetMs: expect.any(Number), pages: [] },
      ],
    });
    expect(store.state.meetingSummaryOpen).toBe(true);
    await vi.waitFor(() => expect(JSON.parse(platform.disk.parts.accounts ?? "{}").accounts?.["rep-1"]?.meetings).toEqual([meeting]));
  });

  it("keeps the last ten meetings, newest first", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    const { store } = await windowWith();
    for (let meeting = 0; meeting < 11; meeting += 1) {
      vi.setSystemTime(Date.UTC(2027, 0, 4, 9, meeting, 0));
      await store.present(["video"], 0);
      vi.setSystemTime(Date.UTC(2027, 0, 4, 9, meeting, 30));
      await store.stopPresenting();
    }
    expect(store.state.meetings.map((kept) => kept.startedAt.slice(11, 16))).toEqual(
      ["09:10", "09:09", "09:08", "09:07", "09:06", "09:05", "09:04", "09:03", "09:02", "09:01"],
    );
  });
});

describe("deck links played from the cockpit", () => {
  const CLIP = "https://media.example.com/clip.mp4";

  it("plays a link on the Stage alone, and goes back to the deck on the page it was on", async () => {
    const { store, platform } = await windowWith();
    await store.present(["deck"], 0);
    await store.setDeckPage(3);
    await store.playDeckLink(CLIP);
    expect(lastBroadcast(platform)).toMatchObject({ itemId: "deck", deckPage: 3, link: CLIP, blank: false });
    await store.closeDeckLink();
    expect(lastBroadcast(platform)).toMatchObject({ itemId: "deck", deckPage: 3 });
    expect(lastBroadcast(platform)).not.toHaveProperty("link");
  });

  it.each([
    ["a page turn", (store: PresenterStore) => store.setDeckPage(4)],
    ["the next entry", (store: PresenterStore) => store.next()],
    ["Stop", (store: PresenterStore) => store.stopPresenting()],
  ])("leaves the link behind on %s", async (_move, move) => {
    const { store, platform } = await windowWith();
    await store.present(["deck", "video"], 0);
    await store.playDeckLink(CLIP);
    await move(store);
    expect(store.state.presenting.link).toBeNull();
    expect(lastBroadcast(platform)).not.toHaveProperty("link");
  });

  it("keeps a page that is not a player off the Stage and says why, and follows a link the Stage itself opened", async () => {
    const { store, platform } = await windowWith();
    await store.present(["deck"], 0);
    const sent = platform.broadcasts.length;
    await store.playDeckLink("https://pages.example.com/pitch");
    expect(platform.broadcasts.length).toBe(sent);
    expect(store.state.notice).toBe("This app plays only YouTube, Vimeo and Google Drive videos from a deck, so that page was not opened.");

    await platform.broadcastStage({ ...lastBroadcast(platform)!, link: CLIP });
    expect(store.state.presenting.link).toBe(CLIP);
  });
});
