// @vitest-environment jsdom
import type { ManifestItem } from "@orvane/shared";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PresenterStore } from "../../state/store/index.ts";
import { createPresenterStore } from "../../state/store/index.ts";
import { PresenterStoreContext } from "../../state/store/react.ts";
import { thumbnailKey } from "../../lib/thumbnails.ts";
import type { StageReport } from "@orvane/shared";
import { blob, item, manifest } from "../../state/testing/fixtures.ts";
import { installFakeMedia, mediaOf } from "../player/fake-media.ts";
import { MemoryPlatform } from "../../state/testing/memory-platform.ts";
import { PresenterScreen, TOGGLE_ZOOM_EVENT } from "./PresenterScreen.tsx";

// Nothing listens on the discard port, so the store's own server calls fail quietly.
const OFFLINE = "http://127.0.0.1:9";

const stores: PresenterStore[] = [];
// The presentation clock is an interval: faked so that it never overwrites the elapsed time a test sets.
beforeEach(() => void vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] }));
afterEach(() => {
  cleanup();
  for (const store of stores.splice(0)) store.dispose();
  vi.useRealTimers();
});

function deck(id: string, pageCount: number | null, title = id): ManifestItem {
  const base = item({ id, title, kind: "deck" });
  return { ...base, artifacts: base.artifacts.map((a) => ({ ...a, mime: "application/pdf", pageCount })) };
}

const LIBRARY = [
  item({ id: "intro", title: "Harbour walkthrough", runtimeMs: 1_800_000 }),
  item({ id: "atrium", title: "Atrium flythrough", runtimeMs: 1_800_000 }),
  deck("quay", 5, "Quayside deck"),
  deck("draft", null, "Uncounted deck"),
  item({ id: "still", title: "Lobby still", kind: "image", runtimeMs: 0 }),
];

interface Setup {
  queue: string[];
  index?: number;
  items?: ManifestItem[];
  multiWindow?: boolean;
}

/** A window presenting `queue` at `index`, every item stored on the laptop. */
async function presenting({ queue, index = 0, items = LIBRARY, multiWindow = true }: Setup) {
  return presentingOn(new MemoryPlatform({ capabilities: { multiWindow } }), queue, index, items);
}

async function presentingOn(platform: MemoryPlatform, queue: string[], index = 0, items = LIBRARY) {
  const store = createPresenterStore({ platform, baseUrl: OFFLINE });
  stores.push(store);
  await store.booted;
  store.core.dispatch({ type: "catalogue-applied", manifest: manifest(items), local: store.state.local, goneItemIds: [] });
  store.core.dispatch({ type: "record-restored", local: store.state.local, blobs: Object.fromEntries(items.map((entry) => [entry.itemId, blob(entry.itemId)])) });
  await store.present(queue, index);
  render(
    <PresenterStoreContext.Provider value={store}>
      <PresenterScreen />
    </PresenterStoreContext.Provider>,
  );
  return { store, platform };
}

/** Store operations run asynchronously; let them land before looking. */
const settle = () => act(async () => {});

async function key(key: string, held: KeyboardEventInit = {}, target: Element | Window = window) {
  fireEvent.keyDown(target, { key, ...held });
  await settle();
}

const cockpit = () => screen.getByRole("complementary", { name: "Cockpit" });
const rows = () => within(screen.getByRole("list", { name: "Run of show" })).getAllByRole("button", { name: (name) => !name.startsWith("Look at") });
const currentRow = () => rows().findIndex((row) => row.getAttribute("aria-current") === "true");

describe("the time bar", () => {
  it("is left out for a single asset", async () => {
    await presenting({ queue: ["intro"] });
    expect(screen.queryByRole("progressbar")).toBeNull();
    expect(screen.queryByText(/ left$/)).toBeNull();
  });

  it.each([
    // Minutes are not wrapped into hours.
    [3_725, "62:05 / 60:00", "+2:05 over", "100"],
    [600, "10:00 / 60:00", "50:00 left", "17"],
  ])("after %i s against an hour's plan reads %s with %s", async (seconds, clock, badge, percent) => {
    const { store } = await presenting({ queue: ["intro", "atrium"] });
    act(() => store.core.dispatch({ type: "tick", nowMs: (store.state.presenting.startedAtMs ?? 0) + seconds * 1000 }));
    expect(screen.getByText(clock)).toBeTruthy();
    expect(screen.getByText(badge)).toBeTruthy();
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe(percent);
  });
});

describe("the run of show list", () => {
  it("gives each queue position its own row, current only at its own position", async () => {
    const { store } = await presenting({ queue: ["intro", "atrium", "intro"] });
    expect(rows().map((row) => row.textContent)).toEqual([
      "01Harbour walkthrough30:00",
      "02Atrium flythrough30:00",
      "03Harbour walkthrough30:00",
    ]);
    expect(currentRow()).toBe(0);
    fireEvent.click(rows()[2]!);
    await settle();
    expect(store.state.presenting.index).toBe(2);
    expect(currentRow()).toBe(2);
  });

  it("names an item gone from the catalogue by its id, with no runtime, and says what is up next", async () => {
    await presenting({ queue: ["intro", "atrium", "retired-7"] });
    expect(rows()[2]!.textContent).toBe("03retired-70:00");
    expect(within(cockpit()).getByText("Up next: Atrium flythrough")).toBeTruthy();
  });

  it("shows no up-next line when the next entry is not in the catalogue", async () => {
    await presenting({ queue: ["intro", "retired-7"] });
    expect(within(cockpit()).queryByText(/^Up next/)).toBeNull();
  });

  it("carries the suggestion's arc and reason, and warns about outdated bytes", async () => {
    const { store } = await presenting({ queue: ["intro", "atrium"] });
    act(() => {
      store.core.dispatch({
        type: "suggestion",
        suggestion: { slots: [{ itemId: "atrium", arc: "proof", reason: "Shows the finished atrium" }], notes: [], totalSeconds: 0, targetSeconds: 0 },
      });
      store.core.dispatch({
        type: "record-restored",
        local: { ...store.state.local, versions: { atrium: { versionId: "atrium-v0", state: "ready" } } },
        blobs: store.state.blobs,
      });
    });
    const row = rows()[1]!;
    expect(within(row).getByText("proof").className).toContain("arc-chip--proof");
    expect(within(row).getByText("Shows the finished atrium")).toBeTruthy();
    expect(within(row).getByText("Outdated bytes — sync before showing this.")).toBeTruthy();
    expect(within(rows()[0]!).queryByText(/Outdated/)).toBeNull();
  });
});

describe("what the keys reach", () => {
  it("says which keys work from the meeting tool, from the platform's word into the window's state", async () => {
    const { platform } = await presenting({ queue: ["intro"] });
    expect(screen.queryByRole("region", { name: "What the keys reach" })).toBeNull();
    act(() =>
      platform.setShortcutReach({
        backend: "wayland",
        keys: [
          { action: "nextItem", accelerator: "CommandOrControl+Right", systemWide: true, trigger: "Ctrl+Right" },
          { action: "previousItem", accelerator: "CommandOrControl+Left", systemWide: false, trigger: null },
        ],
        error: null,
        triggerSettings: "settings",
      }),
    );
    const note = within(screen.getByRole("region", { name: "What the keys reach" }));
    expect(note.getByText("This desktop runs Wayland.")).toBeTruthy();
    expect(note.getByText(/works from every program \(the desktop lists it as Ctrl\+Right\)/)).toBeTruthy();
    expect(note.getByText(/works only while Orvane is in front/)).toBeTruthy();
  });
});

describe("the cockpit head", () => {
  it("shows the item's cues, its version and an outdated badge", async () => {
    const signalled = item({ id: "intro", title: "Harbour walkthrough" });
    signalled.tags.signals.showWhen = "they ask about phasing";
    signalled.tags.signals.avoidWhen = "the budget is tight";
    const { store } = await presenting({ queue: ["intro"], items: [signalled] });
    act(() => store.core.dispatch({ type: "record-restored", local: { ...store.state.local, versions: { intro: { versionId: "old", state: "ready" } } }, blobs: store.state.blobs }));
    const head = within(screen.getByRole("region", { name: "On stage" }));
    expect(head.getByText("outdated")).toBeTruthy();
    expect(head.getByText("Show when: they ask about phasing")).toBeTruthy();
    expect(head.getByText("Avoid when: the budget is tight").className).toContain("--avoid");
    expect(head.getByText("v1 · First cut")).toBeTruthy();
  });

  it("pages a counted deck and stops the buttons at its ends", async () => {
    const { store } = await presenting({ queue: ["quay"] });
    const back = screen.getByRole("button", { name: "‹ Page" });
    const forward = screen.getByRole("button", { name: "Page ›" });
    expect(back).toHaveProperty("disabled", true);
    for (let i = 0; i < 4; i += 1) {
      fireEvent.click(forward);
      await settle();
    }
    expect(screen.getByText("5 / 5")).toBeTruthy();
    expect(forward).toHaveProperty("disabled", true);
    expect(store.state.presenting.deckPage).toBe(5);
  });

  it("has no page buttons for a deck of unknown length", async () => {
    await presenting({ queue: ["draft"] });
    expect(screen.queryByRole("button", { name: "Page ›" })).toBeNull();
  });
});

describe("the Stage preview", () => {
  const preview = () => screen.getByRole("region", { name: "Stage preview" });
  const miniature = () => within(preview()).getByRole("img", { name: "What the client sees" });

  it("draws the picture on the Stage small, names it, and shows the next entry's cover beside it", async () => {
    const { store } = await presenting({ queue: ["still", "intro"] });
    act(() => store.core.dispatch({ type: "thumbnail", key: thumbnailKey(LIBRARY[0]!), url: "blob:intro-cover" }));
    expect(miniature().querySelector("img")?.getAttribute("src")).toBe(store.state.stageUrl);
    expect(preview().textContent).toContain("Client sees Lobby still");
    expect(within(preview()).getByText("Up next: Harbour walkthrough")).toBeTruthy();
    expect(preview().querySelector(".stage-monitor__cover img")?.getAttribute("src")).toBe("blob:intro-cover");
  });

  it("names the Stage window by the title the shell gave it, and by its role while the shell has not said", async () => {
    await presenting({ queue: ["still"] });
    await vi.waitFor(() => expect(preview().textContent).toContain("Share the window titled “Orvane Presenter 0.0.9 — Stage” — not this one."));

    cleanup();
    const silent = new MemoryPlatform({ capabilities: { multiWindow: true } });
    vi.spyOn(silent, "windowReport").mockRejectedValue(new Error("no report"));
    await presentingOn(silent, ["still"]);
    await settle();
    expect(preview().textContent).toContain("Share the Stage window — not this one.");
  });

  it.each([
    ["quay", "Quayside deck · page 1 of 5", "Next page: 2"],
    ["draft", "Uncounted deck · page 1", "Last in the run of show"],
  ])("names the page of deck %s, and shows its next page while it has one", async (id, caption, next) => {
    await presenting({ queue: [id] });
    expect(preview().textContent).toContain(caption);
    expect(preview().textContent).toContain(next);
  });

  it("shows a deck's last page with the next entry beside it", async () => {
    const { store } = await presenting({ queue: ["quay", "still"] });
    await act(() => store.setDeckPage(5));
    expect(within(preview()).queryByRole("img", { name: "The next page of the deck" })).toBeNull();
    expect(preview().textContent).toContain("Up next: Lobby still");
  });

  it("is plain black while the Stage is blank", async () => {
    const { store } = await presenting({ queue: ["still"] });
    await act(() => store.setBlank(true));
    expect(miniature().children).toHaveLength(0);
    expect(preview().textContent).toContain("black — the Stage is blanked");
  });

  it("follows the Stage's video, silent, where the Stage has it", async () => {
    const restore = installFakeMedia();
    try {
      const { store, platform } = await presenting({ queue: ["intro"] });
      const video = miniature().querySelector("video")!;
      expect(video.muted).toBe(true);
      const report = (positionSeconds: number, playing: boolean): StageReport => ({
        url: store.state.stageUrl,
        assetError: null,
        linkRefusal: null,
        video: { playing, silent: false, positionSeconds, lengthSeconds: 90, refusal: null },
      });
      await act(() => platform.reportStage(report(12, true)));
      expect(mediaOf(video).calls).toEqual(["seek 12", "play"]);
      await act(() => platform.reportStage(report(12.5, false)));
      expect(mediaOf(video).calls).toEqual(["seek 12", "play", "pause"]);
    } finally {
      restore();
    }
  });

  it.each<[string, Partial<StageReport>, string]>([
    ["a file the Stage could not read", { assetError: "The video could not be read from this laptop." }, "Harbour walkthrough did not load on the Stage."],
    [
      "a link that stayed off the Stage",
      { linkRefusal: "This app plays only YouTube, Vimeo and Google Drive videos from a deck, so that page was not opened." },
      "That link was not opened on the Stage.",
    ],
    [
      "a start the Stage refused",
      { video: { playing: false, silent: false, positionSeconds: 0, lengthSeconds: 0, refusal: "NotAllowedError" } },
      "The video did not start.",
    ],
  ])("tells the rep, not the client, about %s", async (_case, fields, first) => {
    const { store, platform } = await presenting({ queue: ["intro"] });
    await act(() => platform.reportStage({ url: store.state.stageUrl, assetError: null, linkRefusal: null, video: null, ...fields }));
    expect(within(preview()).getByRole("status").firstElementChild?.textContent).toBe(first);
  });
});

describe("the Stage window itself", () => {
  const preview = () => screen.getByRole("region", { name: "Stage preview" });

  it.each([
    ["closed", "nothing — the Stage window is closed", "The Stage window is closed, so the client sees nothing.", "Open the Stage again"],
    ["minimised", "nothing — the Stage window is minimised", "The Stage window is minimised, so the client sees nothing.", "Bring the Stage back"],
  ] as const)("says at once when the rep %s it, and puts it back on request", async (state, caption, note, button) => {
    const { store, platform } = await presenting({ queue: ["still", "intro"] });
    act(() => platform.stageWindowChanged(state));
    expect(preview().textContent).toContain(`Client sees ${caption}`);
    expect(within(preview()).getByText(note)).toBeTruthy();

    fireEvent.click(within(preview()).getByRole("button", { name: button }));
    await settle();
    expect(platform.stageOpen && !platform.stageMinimised).toBe(true);
    expect(store.state.stageLink.status.window).toBe("open");
    expect(preview().textContent).toContain("Client sees Lobby still");
    expect(within(preview()).queryByText(note)).toBeNull();
  });

  it.each([
    [false, true],
    [true, false],
  ])("with a compositing manager %s, warns that covering the Stage blacks the meeting out: %s", async (composited, warned) => {
    const platform = new MemoryPlatform();
    platform.composited = composited;
    await presentingOn(platform, ["still"]);
    await settle();
    expect(within(preview()).queryByText("Covering the Stage window blacks it out in the meeting.") !== null).toBe(warned);
  });
});

describe("the cockpit's video controls", () => {
  let restoreMedia: () => void = () => undefined;
  beforeEach(() => {
    restoreMedia = installFakeMedia();
  });
  afterEach(() => restoreMedia());

  it("drive the video on the Stage and show where it is", async () => {
    const { store, platform } = await presenting({ queue: ["intro", "still"] });
    const controls = () => within(cockpit()).getByRole("group", { name: "Video on the Stage" });
    await act(() =>
      platform.reportStage({
        url: store.state.stageUrl,
        assetError: null,
        linkRefusal: null,
        video: { playing: true, silent: false, positionSeconds: 61.4, lengthSeconds: 95, refusal: null },
      }),
    );
    expect(controls().textContent).toContain("1:01 / 1:35");
    fireEvent.click(within(controls()).getByRole("button", { name: "Pause the video on the Stage" }));
    fireEvent.click(within(controls()).getByRole("button", { name: "Mute" }));
    fireEvent.change(within(controls()).getByRole("slider"), { target: { value: "30" } });
    await settle();
    const url = store.state.stageUrl;
    expect(platform.videoCommands).toEqual([
      { action: "pause", url },
      { action: "mute", url },
      { action: "seek", url, seconds: 30 },
    ]);
    await act(() => store.next());
    expect(within(cockpit()).queryByRole("group", { name: "Video on the Stage" })).toBeNull();
  });
});

describe("the foot rows", () => {
  it("moves, blanks and resumes through the store", async () => {
    const { store, platform } = await presenting({ queue: ["intro", "atrium"] });
    expect(screen.getByRole("button", { name: "← Prev" })).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByRole("button", { name: "Next →" }));
    await settle();
    expect(store.state.presenting.index).toBe(1);
    expect(screen.getByRole("button", { name: "Next →" })).toHaveProperty("disabled", true);

    fireEvent.click(screen.getByRole("button", { name: "Blank screen" }));
    await settle();
    expect(platform.broadcasts.at(-1)).toMatchObject({ blank: true, url: null, title: null });
    fireEvent.click(screen.getByRole("button", { name: "Resume screen" }));
    await settle();
    expect(platform.broadcasts.at(-1)).toMatchObject({ blank: false, itemId: "atrium" });
  });

  it("offers Fetch missing while a single download is still arriving", async () => {
    const { store } = await presenting({ queue: ["intro"] });
    const syncNow = vi.spyOn(store, "syncNow").mockResolvedValue();
    expect(screen.queryByRole("button", { name: "Fetch missing" })).toBeNull();
    act(() =>
      store.core.dispatch({
        type: "download-queued",
        entry: { key: "atrium:v2", itemId: "atrium", title: "Atrium flythrough", phase: "downloading", bytesDone: 10, totalBytes: 100 },
      }),
    );
    fireEvent.click(screen.getByRole("button", { name: "Fetch missing" }));
    expect(syncNow).toHaveBeenCalledTimes(1);
  });

  it("ends the presentation with Stop", async () => {
    const { store, platform } = await presenting({ queue: ["intro"] });
    fireEvent.click(within(cockpit()).getByRole("button", { name: "Stop" }));
    await settle();
    expect(store.state.presenting.active).toBe(false);
    expect(platform.stageOpen).toBe(false);
  });

  it("hints the clicker's keys with the platform's labels", async () => {
    await presenting({ queue: ["intro"] });
    const caps = [...cockpit().querySelectorAll(".cockpit-foot__key")];
    expect(caps.map((cap) => cap.textContent)).toEqual(["Page Down Next", "Page Up Back", ". Blank", "Ctrl → Next item", "Ctrl ← Previous item"]);
    expect(caps[2]!.getAttribute("title")).toBe("Blank the shared screen, or show it again");
  });
});

describe("keys in the presenter window", () => {
  it("pages a deck to its end, stops while held, and moves on with a fresh press", async () => {
    const { store } = await presenting({ queue: ["quay", "intro"] });
    for (let i = 0; i < 6; i += 1) await key("PageDown", { repeat: i > 0 });
    expect(store.state.presenting).toMatchObject({ index: 0, deckPage: 5 });
    await key("PageDown");
    expect(store.state.presenting.index).toBe(1);
  });

  it("stays on an uncounted deck when Page Up is pressed on page 1", async () => {
    const { store } = await presenting({ queue: ["intro", "draft"], index: 1 });
    const setDeckPage = vi.spyOn(store, "setDeckPage");
    await key("PageUp");
    expect(setDeckPage).toHaveBeenCalledWith(1);
    expect(store.state.presenting.index).toBe(1);
  });

  it("leaves a deck with Shift+Right without turning its page", async () => {
    const { store } = await presenting({ queue: ["quay", "intro"] });
    await key("ArrowRight", { shiftKey: true });
    expect(store.state.presenting).toMatchObject({ index: 1, deckPage: 1 });
  });

  // The shell's grab or the browser tab's own binding answers it first; this is the window left
  // to hear a system-wide key when neither took it.
  it("moves one entry on a Ctrl+Right that reached the page", async () => {
    const { store } = await presenting({ queue: ["quay", "intro"] });
    await key("ArrowRight", { ctrlKey: true });
    expect(store.state.presenting).toMatchObject({ index: 1, deckPage: 1 });
  });

  it("never un-blanks with Escape, and resumes with Ctrl+B", async () => {
    const { store } = await presenting({ queue: ["intro"] });
    await key("Escape");
    await key("Escape");
    expect(store.state.presenting.blank).toBe(true);
    await key("b", { ctrlKey: true });
    expect(store.state.presenting.blank).toBe(false);
  });

  it("leaves keys typed into a field, or already answered elsewhere, alone", async () => {
    const { store } = await presenting({ queue: ["intro", "atrium"] });
    const field = document.body.appendChild(document.createElement("input"));
    await key("ArrowRight", {}, field);
    const answered = (event: KeyboardEvent) => event.preventDefault();
    window.addEventListener("keydown", answered, { capture: true });
    await key("b", { ctrlKey: true });
    window.removeEventListener("keydown", answered, { capture: true });
    field.remove();
    expect(store.state.presenting).toMatchObject({ index: 0, blank: false });
  });
});

describe("the keys panel", () => {
  const open = () => fireEvent.click(within(cockpit()).getByRole("button", { name: "Keys" }));
  const panel = () => screen.getByRole("dialog", { name: "Keys" });

  it("moves a key, keeps it on the laptop, and the hints and keys follow in the next window", async () => {
    const platform = new MemoryPlatform();
    const { store } = await presentingOn(platform, ["intro", "atrium"]);
    open();
    const blank = "“Blank the shared screen, or show it again”";
    fireEvent.click(within(panel()).getByRole("button", { name: `Remove . from ${blank}` }));
    fireEvent.click(within(panel()).getByRole("button", { name: `Remove B from ${blank}` }));
    fireEvent.click(within(panel()).getByRole("button", { name: `Remove Ctrl B from ${blank}` }));
    fireEvent.click(within(panel()).getByRole("button", { name: `Add a key to ${blank}` }));
    await key("x");
    await settle();
    // The key only named itself while it was being assigned.
    expect(store.state.presenting.blank).toBe(false);
    fireEvent.click(within(panel()).getByRole("button", { name: "Done" }));
    await key("b");
    expect(store.state.presenting.blank).toBe(false);
    await key("x");
    expect(store.state.presenting.blank).toBe(true);
    expect(within(cockpit()).getByTitle("Blank the shared screen, or show it again").textContent).toBe("X Blank");

    cleanup();
    await presentingOn(new MemoryPlatform({ disk: platform.disk }), ["intro"]);
    expect(within(cockpit()).getByTitle("Blank the shared screen, or show it again").textContent).toBe("X Blank");
  });

  it("turns an action off, hides its hint, and refuses a key another action has", async () => {
    const { store } = await presenting({ queue: ["intro", "atrium"] });
    open();
    const back = "“Previous page of a deck, or the previous entry before its first page”";
    for (const label of ["Page Up", "←", "Backspace"]) {
      fireEvent.click(within(panel()).getByRole("button", { name: `Remove ${label} from ${back}` }));
    }
    expect(within(panel()).getAllByText("Off")).toHaveLength(1);
    fireEvent.click(within(panel()).getByRole("button", { name: `Add a key to ${back}` }));
    await key("PageDown");
    expect(within(panel()).getByRole("alert").textContent).toBe(
      "That key already does “Next page of a deck, or the next entry after its last page”. Remove it there first, or choose another key.",
    );
    fireEvent.keyDown(within(panel()).getByRole("button", { name: "Done" }), { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Keys" })).toBeNull();
    // Escape closed the panel and did not blank the Stage.
    expect(store.state.presenting.blank).toBe(false);
    expect(within(cockpit()).queryByTitle("Previous page of a deck, or the previous entry before its first page")).toBeNull();
    await key("ArrowRight");
    await key("ArrowLeft");
    expect(store.state.presenting.index).toBe(1);
  });

  const lent = (triggerSettings: "dialog" | "settings") => ({
    backend: "wayland" as const,
    keys: [
      { action: "nextItem" as const, accelerator: "CommandOrControl+Right", systemWide: true, trigger: "LOGO+n" },
      { action: "previousItem" as const, accelerator: "CommandOrControl+Left", systemWide: false, trigger: null },
    ],
    error: null,
    triggerSettings,
  });

  it("shows the trigger the desktop gave a key and opens the desktop's own dialog to change it", async () => {
    const platform = new MemoryPlatform();
    await presentingOn(platform, ["intro", "atrium"]);
    act(() => platform.setShortcutReach(lent("dialog")));
    open();
    const next = within(panel()).getByText("Next item in the run of show").closest("li")!;
    expect(within(next).getByText("LOGO+n")).toBeTruthy();
    const previous = within(panel()).getByText("Previous item in the run of show").closest("li")!;
    expect(within(previous).queryByText(/From other programs/)).toBeNull();
    fireEvent.click(within(panel()).getByRole("button", { name: "Change them on the desktop" }));
    await settle();
    expect(platform.triggerDialogs).toBe(1);
  });

  it.each([
    ["a desktop without its own dialog names its settings", lent("settings"), true],
    ["keys the desktop lends none of offer nothing to change", { ...lent("dialog"), keys: lent("dialog").keys.map((key) => ({ ...key, systemWide: false, trigger: null })) }, false],
  ])("%s", async (_case, reach, named) => {
    const platform = new MemoryPlatform();
    await presentingOn(platform, ["intro"]);
    act(() => platform.setShortcutReach(reach));
    open();
    expect(within(panel()).queryByRole("button", { name: "Change them on the desktop" })).toBeNull();
    expect(within(panel()).queryByText("The desktop's own settings hold the keys that work from other programs.") !== null).toBe(named);
  });
});

describe("the zoom badge", () => {
  it("follows the window's zoom event and is cleared by a move", async () => {
    await presenting({ queue: ["still", "intro"] });
    act(() => void window.dispatchEvent(new Event(TOGGLE_ZOOM_EVENT)));
    expect(within(cockpit()).getByText("zoomed")).toBeTruthy();
    await key("ArrowRight");
    expect(within(cockpit()).queryByText("zoomed")).toBeNull();
  });
});

describe("the single-window layout", () => {
  it("draws the Stage itself, warns that the cockpit is shared, and zooms the picture on a click", async () => {
    const { store } = await presenting({ queue: ["still", "intro"], multiWindow: false });
    expect(screen.queryByText("Sharing in a separate Stage window")).toBeNull();
    const stage = screen.getByRole("region", { name: "Stage" });
    expect(within(stage).getByText("browser mode · the cockpit is on the same screen and will be shared with the client")).toBeTruthy();
    const picture = stage.querySelector("img")!;
    expect(picture.getAttribute("src")).toBe(store.state.stageUrl);
    fireEvent.click(picture);
    expect(within(cockpit()).getByText("zoomed")).toBeTruthy();
    expect(stage.querySelector("img")!.className).toContain("--zoomed");
  });
});

describe("looking ahead", () => {
  const lookButton = (title: string) => screen.getByRole("button", { name: `Look at ${title} privately` });
  const look = () => screen.getByRole("figure", { name: "Looking ahead" });

  it("opens another entry and its pages for the rep alone, and puts the page looked at on the Stage", async () => {
    const { store, platform } = await presenting({ queue: ["still", "quay"] });
    const sent = platform.broadcasts.length;
    fireEvent.click(lookButton("Quayside deck"));
    await settle();
    expect(look().textContent).toContain("Only you see this The client still sees Lobby still.");
    fireEvent.click(within(look()).getByRole("button", { name: "Page ›" }));
    fireEvent.click(within(look()).getByRole("button", { name: "Page ›" }));
    await settle();
    expect(within(look()).getByText("3 / 5")).toBeTruthy();
    // Nothing went to the Stage and the cockpit still names what the client sees.
    expect(platform.broadcasts.length).toBe(sent);
    expect(store.state.presenting.index).toBe(0);
    expect(screen.getByRole("region", { name: "Stage preview" }).textContent).toContain("Client sees Lobby still");

    fireEvent.click(within(look()).getByRole("button", { name: "Show on the Stage" }));
    await settle();
    expect(platform.broadcasts.slice(sent)).toEqual([expect.objectContaining({ itemId: "quay", deckPage: 3, blank: false })]);
    expect(store.state.presenting).toMatchObject({ index: 1, deckPage: 3 });
    expect(screen.queryByRole("figure", { name: "Looking ahead" })).toBeNull();
  });

  it("returns with Escape and leaves the Stage as it was, unblanked", async () => {
    const { store, platform } = await presenting({ queue: ["still", "intro"] });
    const sent = platform.broadcasts.length;
    fireEvent.click(lookButton("Harbour walkthrough"));
    await settle();
    await key("Escape");
    expect(screen.queryByRole("figure", { name: "Looking ahead" })).toBeNull();
    expect(store.state.presenting.blank).toBe(false);
    expect(platform.broadcasts.length).toBe(sent);
    // Once back, Escape blanks again.
    await key("Escape");
    expect(store.state.presenting.blank).toBe(true);
  });

  it("turns the page of the deck on the Stage, unblanked, when the look is at that same deck", async () => {
    const { store, platform } = await presenting({ queue: ["quay"] });
    await act(() => store.setBlank(true));
    fireEvent.click(lookButton("Quayside deck"));
    await settle();
    fireEvent.click(within(look()).getByRole("button", { name: "Page ›" }));
    fireEvent.click(within(look()).getByRole("button", { name: "Show on the Stage" }));
    await settle();
    expect(store.state.presenting).toMatchObject({ index: 0, deckPage: 2, blank: false });
    expect(platform.broadcasts.at(-1)).toMatchObject({ itemId: "quay", deckPage: 2, blank: false });
  });

  it("is not offered where the cockpit itself is shared", async () => {
    await presenting({ queue: ["still", "intro"], multiWindow: false });
    expect(screen.queryByRole("button", { name: /^Look at/ })).toBeNull();
  });
});

describe("a deck link playing on the Stage", () => {
  it("is named and driven from the cockpit, which takes the Stage back to the deck's page", async () => {
    const { store, platform } = await presenting({ queue: ["quay"] });
    await act(() => store.setDeckPage(3));
    await act(() => store.playDeckLink("https://media.example.com/clip.mp4"));
    expect(screen.getByRole("region", { name: "Stage preview" }).textContent).toContain("Client sees Quayside deck · playing a video linked from page 3");
    expect(within(cockpit()).getByText(/linked from page 3 is playing on the Stage/)).toBeTruthy();
    fireEvent.click(within(cockpit()).getByRole("button", { name: "Play the video on the Stage" }));
    await settle();
    expect(platform.videoCommands.at(-1)).toMatchObject({ action: "play", url: store.state.stageUrl });

    fireEvent.click(within(cockpit()).getByRole("button", { name: "Back to the deck" }));
    await settle();
    expect(platform.broadcasts.at(-1)).toMatchObject({ itemId: "quay", deckPage: 3 });
    expect(platform.broadcasts.at(-1)).not.toHaveProperty("link");
    expect(screen.getByRole("region", { name: "Stage preview" }).textContent).toContain("page 3 of 5");
  });
});

describe("a monitor plugged in while presenting", () => {
  it("offers to move the windowed Stage there, and moves it only when the rep says so", async () => {
    const { platform } = await presenting({ queue: ["still"] });
    const offer = /A monitor was plugged in/;
    act(() => platform.offerStageMonitor(1));
    fireEvent.click(screen.getByRole("button", { name: "Keep it here" }));
    await settle();
    expect(screen.queryByText(offer)).toBeNull();
    expect(platform.stageMonitor).toBe(0);

    act(() => platform.offerStageMonitor(1));
    fireEvent.click(screen.getByRole("button", { name: "Move the Stage there" }));
    await settle();
    expect(screen.queryByText(offer)).toBeNull();
    expect(platform.stageMonitor).toBe(1);
  });
});
