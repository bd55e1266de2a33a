import { readFileSync } from "node:fs";
import { describe, expect, it, vi } from "vitest";
import type { OrvaneBridge, PageContext } from "./bridge.ts";
import { DesktopPlatform } from "./desktop.ts";
import type { DownloadRequest, Platform, ShortcutReach, StageState, StoredBlob } from "./types.ts";
import { emptyStageState } from "./types.ts";

type Answer = (args: Record<string, unknown> | undefined) => unknown;

const storedBlob = {
  itemId: "item-1",
  versionId: "ver-1",
  artifactId: "art-1",
  handle: "/data/blobs/item-1-ver-1-art-1.bin",
  sizeBytes: 3,
  checksumSha256: "a".repeat(64),
  mime: "video/mp4",
  filename: "intro.mp4",
  verifiedAt: "1765720000",
};

/** What the shell answers each command with when nothing goes wrong; the rest answer null. */
const WELL_FORMED: Record<string, unknown> = {
  sha256_hex: "b".repeat(64),
  sha256_file: "d".repeat(64),
  blob_delete_item: { files: 1, bytes: 3, filesLeft: 0 },
  blob_list: [storedBlob],
  update_check: { running: "0.1.28", build: null, unavailable: "no build manifest", channel: "self" },
  close_stage_window: { existed: true, labels: ["main"] },
  download_artifact: { blob: storedBlob, thumbnailHandle: null },
  update_install: { kind: "installer", filename: "orvane-presenter_0.1.29_amd64.deb", path: "/data/updates/orvane-presenter_0.1.29_amd64.deb" },
  window_report: [{ label: "main", url: "app://ui/index.html", visible: true, title: "Orvane Presenter", mounted: true, minimised: false, monitor: 0, composited: true, backend: "x11" }],
  shortcut_support: { backend: "x11", systemWide: "x11", triggerSettings: null },
  state_read: { catalogue: null, library: { version: 3 }, accounts: null, record: null },
};

const libraryPart = { catalogue: null, library: "{}", accounts: null };

/** Records commands and emits; lets a test fire shell events and script answers. */
class FakeBridge implements OrvaneBridge {
  readonly calls: { command: string; args: Record<string, unknown> | undefined }[] = [];
  readonly emitted: { event: string; payload: unknown }[] = [];
  readonly answers = new Map<string, Answer>();
  private readonly handlers = new Map<string, Set<(payload: unknown) => void>>();

  invoke(command: string, args?: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ command, args });
    const answer = this.answers.get(command);
    return Promise.resolve().then(() => (answer ? answer(args) : (WELL_FORMED[command] ?? null)));
  }

  listen(event: string, handler: (payload: unknown) => void): () => void {
    const set = this.handlers.get(event) ?? new Set();
    set.add(handler);
    this.handlers.set(event, set);
    return () => set.delete(handler);
  }

  emit(event: string, payload?: unknown): void {
    this.emitted.push({ event, payload });
    this.fire(event, payload);
  }

  fire(event: string, payload?: unknown): void {
    for (const handler of [...(this.handlers.get(event) ?? [])]) handler(payload);
  }

  listenerCount(event: string): number {
    return this.handlers.get(event)?.size ?? 0;
  }

  commands(name: string) {
    return this.calls.filter((call) => call.command === name);
  }
}

const PORTAL_SUPPORT = { backend: "wayland", systemWide: "portal", triggerSettings: "dialog" };

const mainPage = (): PageContext => ({ location: { href: "app://ui/index.html" } });

function setup(page: PageContext = mainPage()) {
  const bridge = new FakeBridge();
  const platform = new DesktopPlatform(bridge, page);
  return { bridge, platform };
}

const blob = (overrides: Partial<StoredBlob> = {}): StoredBlob => ({ ...storedBlob, ...overrides });

const request = (overrides: Partial<DownloadRequest> = {}): DownloadRequest => ({
  itemId: "item-1",
  versionId: "ver-1",
  artifactId: "art-1",
  url: "https://files.example/intro.mp4",
  totalBytes: 3,
  checksumSha256: "a".repeat(64),
  mime: "video/mp4",
  filename: "intro.mp4",
  ...overrides,
});

/** A download the test finishes by hand, so events can arrive while it runs. */
function pendingDownload(bridge: FakeBridge) {
  let finish: (value: unknown) => void = () => undefined;
  let fail: (reason: unknown) => void = () => undefined;
  bridge.answers.set(
    "download_artifact",
    () =>
      new Promise((resolve, reject) => {
        finish = resolve;
        fail = reject;
      }),
  );
  return { finish: (value: unknown) => finish(value), fail: (reason: unknown) => fail(reason) };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("DesktopPlatform commands", () => {
  // The shell dispatches on exact command names and argument keys.
  it.each<[string, (p: Platform) => Promise<unknown>, string, Record<string, unknown> | undefined]>([
    ["secureGet", (p) => p.secureGet("tokens"), "secret_get", { key: "tokens" }],
    ["secureSet", (p) => p.secureSet("tokens", "v"), "secret_set", { key: "tokens", value: "v" }],
    ["secureDelete", (p) => p.secureDelete("tokens"), "secret_delete", { key: "tokens" }],
    ["readLocalState", (p) => p.readLocalState(), "state_read", undefined],
    ["writeLocalState", (p) => p.writeLocalState(libraryPart), "state_write", libraryPart],
    ["sha256Hex", (p) => p.sha256Hex(new Uint8Array([0, 127, 255])), "sha256_hex", { payload: [0, 127, 255] }],
    ["deleteBlob", (p) => p.deleteBlob(blob()), "blob_delete", { handle: blob().handle }],
    ["purgeItemFiles", (p) => p.purgeItemFiles("item-1"), "blob_delete_item", { itemId: "item-1" }],
    ["listBlobs", (p) => p.listBlobs(), "blob_list", undefined],
    ["checkForUpdate", (p) => p.checkForUpdate("http://srv"), "update_check", { baseUrl: "http://srv" }],
    ["setStageFullscreen", (p) => p.setStageFullscreen(false), "stage_set_fullscreen", { fullscreen: false }],
    ["setMainFullscreen", (p) => p.setMainFullscreen(true), "window_set_fullscreen", { fullscreen: true }],
    ["openStageWindow", (p) => p.openStageWindow(), "open_stage_window", undefined],
    ["closeStageWindow", (p) => p.closeStageWindow(), "close_stage_window", undefined],
    ["windowReport", (p) => p.windowReport(), "window_report", undefined],
    ["stageMounted", (p) => p.stageMounted(), "stage_mounted", undefined],
  ])("%s calls %s", async (_name, operation, command, args) => {
    const { bridge, platform } = setup();
    await operation(platform);
    expect(bridge.calls).toEqual([{ command, args }]);
  });

  it.each<[string, (p: Platform) => Promise<unknown>, string, unknown, string]>([
    ["listBlobs", (p) => p.listBlobs(), "blob_list", [{ ...storedBlob, sizeBytes: "3" }], "0.sizeBytes"],
    ["purgeItemFiles", (p) => p.purgeItemFiles("item-1"), "blob_delete_item", { files: 1, bytes: 3 }, "filesLeft"],
    ["closeStageWindow", (p) => p.closeStageWindow(), "close_stage_window", null, ""],
    ["sha256Hex", (p) => p.sha256Hex(new Uint8Array([1])), "sha256_hex", "ABC", ""],
    ["readLocalState", (p) => p.readLocalState(), "state_read", { catalogue: null, library: null, accounts: null, record: 1 }, "record"],
  ])("%s fails with a sentence when the shell answers %s with another shape", async (_name, operation, command, answer, field) => {
    const { bridge, platform } = setup();
    bridge.answers.set(command, () => answer);
    await expect(operation(platform)).rejects.toThrow(`the shell's answer to ${command} is not what this build expects: ${field}`);
  });

  it("fails with the command's own error text", async () => {
    const { bridge, platform } = setup();
    bridge.answers.set("state_write", () => Promise.reject("database error: disk I/O error"));
    await expect(platform.writeLocalState(libraryPart)).rejects.toThrow(new Error("database error: disk I/O error"));
  });

  it("resolves a stored file to a percent-encoded asset address", async () => {
    const { platform } = setup();
    await expect(platform.resolveUrl(blob({ handle: "/home/rep/a b#1.bin" }))).resolves.toBe(
      "asset://localhost/%2Fhome%2Frep%2Fa%20b%231.bin",
    );
  });

  it("takes the bridge's own conversion when it offers one", async () => {
    const { bridge, platform } = setup();
    Object.assign(bridge, { assetUrl: (path: string) => `http://127.0.0.1:9/files?path=${path}` });
    await expect(platform.resolveUrl(blob())).resolves.toBe(`http://127.0.0.1:9/files?path=${blob().handle}`);
  });

  it("fails openExternal without touching the shell", async () => {
    const { bridge, platform } = setup();
    await expect(platform.openExternal("https://example.com")).rejects.toThrow(/opener plug-in/);
    expect(bridge.calls).toEqual([]);
  });
});

describe("DesktopPlatform.downloadAndStore", () => {
  it("sends the keyed request, forwards only its own well-formed progress and stops forwarding when done", async () => {
    const { bridge, platform } = setup();
    const complaints = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await platform.init();
    const transfer = pendingDownload(bridge);
    const onProgress = vi.fn();

    const outcome = platform.downloadAndStore(request(), onProgress);
    await settle();
    bridge.fire("download-progress", { key: "item-2:ver-1", phase: "downloading", bytesDone: 9, totalBytes: 9 });
    bridge.fire("download-progress", { key: "item-1:ver-1", phase: "downloading", bytesDone: 2, totalBytes: 3 });
    bridge.fire("download-progress", { key: "item-1:ver-1", phase: "resting", bytesDone: 2, totalBytes: 3 });
    bridge.fire("download-progress", { key: "item-1:ver-1", phase: "storing", bytesDone: "3", totalBytes: 3 });
    transfer.finish({ blob: blob(), thumbnailHandle: null });
    await expect(outcome).resolves.toEqual({ blob: blob(), thumbnailHandle: null });
    bridge.fire("download-progress", { key: "item-1:ver-1", phase: "storing", bytesDone: 3, totalBytes: 3 });

    expect(onProgress.mock.calls).toEqual([[{ phase: "downloading", bytesDone: 2, totalBytes: 3 }]]);
    expect(complaints.mock.calls.map(([message]) => String(message))).toEqual([
      expect.stringMatching(/^the shell's "download-progress" event is not what this build expects: phase: /),
      expect.stringMatching(/^the shell's "download-progress" event is not what this build expects: bytesDone: /),
    ]);
    complaints.mockRestore();
    expect(bridge.commands("download_artifact")[0]?.args).toEqual({
      request: { key: "item-1:ver-1", ...request(), thumbnailUrl: null },
    });
  });

  it("sends cancel_download once however often the signal fires, and fails with the shell's answer", async () => {
    const { bridge, platform } = setup();
    const transfer = pendingDownload(bridge);
    bridge.answers.set("cancel_download", () => transfer.fail("download cancelled"));
    const abort = new AbortController();

    const outcome = platform.downloadAndStore(request(), () => undefined, abort.signal);
    await settle();
    abort.abort();
    abort.signal.dispatchEvent(new Event("abort"));

    await expect(outcome).rejects.toThrow("download cancelled");
    expect(bridge.commands("cancel_download")).toEqual([{ command: "cancel_download", args: { key: "item-1:ver-1" } }]);
  });

  it("fails at once for a signal aborted before the start, since the shell would clear that cancel", async () => {
    const { bridge, platform } = setup();
    const abort = new AbortController();
    abort.abort();
    await expect(platform.downloadAndStore(request(), () => undefined, abort.signal)).rejects.toThrow(
      "download cancelled",
    );
    expect(bridge.calls).toEqual([]);
  });

  it("fails rather than stores on a checksum mismatch", async () => {
    const { bridge, platform } = setup();
    bridge.answers.set("download_artifact", () =>
      Promise.reject(`checksum mismatch: expected ${"a".repeat(64)}, got ${"b".repeat(64)}`),
    );
    await expect(platform.downloadAndStore(request(), () => undefined)).rejects.toThrow(/^checksum mismatch/);
  });
});

describe("DesktopPlatform.sha256File", () => {
  const ABC_SHA256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const master = () => new File(["abc"], "master.mp4");

  it("has the shell hash the picked file by its name and size, forwarding only that file's progress while it runs", async () => {
    const { bridge, platform } = setup();
    let finish: (digest: string) => void = () => undefined;
    bridge.answers.set("sha256_file", () => new Promise((resolve) => (finish = resolve)));
    const onProgress = vi.fn();

    const digest = platform.sha256File(master(), onProgress);
    await settle();
    bridge.fire("file-hash-progress", { name: "master.mp4", size: 3, hashedBytes: 0 });
    bridge.fire("file-hash-progress", { name: "master.mp4", size: 4, hashedBytes: 4 });
    bridge.fire("file-hash-progress", { name: "other.mp4", size: 3, hashedBytes: 3 });
    bridge.fire("file-hash-progress", { name: "master.mp4", size: 3, hashedBytes: 3 });
    finish("c".repeat(64));

    await expect(digest).resolves.toBe("c".repeat(64));
    expect(bridge.commands("sha256_file")[0]?.args).toEqual({ name: "master.mp4", size: 3 });
    expect(onProgress.mock.calls).toEqual([[0], [3]]);
    expect(bridge.listenerCount("file-hash-progress")).toBe(0);
  });

  it("hashes in the page a file the shell's chooser never saw, and fails with the shell's reason otherwise", async () => {
    const { bridge, platform } = setup();
    bridge.answers.set("sha256_file", () => Promise.reject("the file master.mp4 was not chosen in this window"));
    const onProgress = vi.fn();
    await expect(platform.sha256File(master(), onProgress)).resolves.toBe(ABC_SHA256);
    expect(onProgress.mock.calls).toEqual([[0], [3]]);

    bridge.answers.set("sha256_file", () => Promise.reject("the file master.mp4 changed after it was chosen; choose it again"));
    await expect(platform.sha256File(master())).rejects.toThrow("the file master.mp4 changed after it was chosen; choose it again");
  });
});

describe("DesktopPlatform shortcuts", () => {
  /** The shell's grab list: register adds, unregister-all empties it. */
  function withShortcutService(bridge: FakeBridge) {
    const grabbed: string[] = [];
    bridge.answers.set("shortcut_register", (args) => {
      grabbed.push(String(args?.accelerator));
    });
    bridge.answers.set("shortcut_unregister_all", () => {
      grabbed.length = 0;
    });
    return grabbed;
  }

  it("leaves only the second set registered and acts on presses of it alone", async () => {
    const { bridge, platform } = setup();
    const grabbed = withShortcutService(bridge);
    const first = vi.fn();
    const second = vi.fn();

    await platform.registerShortcuts([{ action: "toggleBlank", accelerator: "CommandOrControl+B", description: "toggleBlank" }], first);
    await platform.registerShortcuts(
      [
        { action: "nextItem", accelerator: "CommandOrControl+Right", description: "nextItem" },
        { action: "previousItem", accelerator: "CommandOrControl+Left", description: "previousItem" },
      ],
      second,
    );
    bridge.fire("global-shortcut", { accelerator: "CommandOrControl+B", state: "Pressed" });
    bridge.fire("global-shortcut", { accelerator: "CommandOrControl+Right", state: "Pressed" });
    bridge.fire("global-shortcut", { accelerator: "CommandOrControl+Right", state: "Released" });

    expect(grabbed).toEqual(["CommandOrControl+Right", "CommandOrControl+Left"]);
    expect(first).not.toHaveBeenCalled();
    expect(second.mock.calls).toEqual([["nextItem"]]);
    expect(bridge.listenerCount("global-shortcut")).toBe(1);
  });

  it("keeps every key it could grab when another program holds one, and names the one refused", async () => {
    const { bridge, platform } = setup();
    const grabbed: string[] = [];
    bridge.answers.set("shortcut_register", (args) => {
      const accelerator = String(args?.accelerator);
      if (accelerator === "Space") return Promise.reject("could not register the shortcut Space: another application already uses it");
      grabbed.push(accelerator);
    });
    const handler = vi.fn();
    const registering = platform.registerShortcuts(
      [
        { action: "stepForward", accelerator: "PageDown", description: "stepForward" },
        { action: "stepForward", accelerator: "Space", description: "stepForward" },
        { action: "toggleBlank", accelerator: "Period", description: "toggleBlank" },
      ],
      handler,
    );
    await expect(registering).rejects.toThrow("could not register the shortcut Space: another application already uses it");
    expect(grabbed).toEqual(["PageDown", "Period"]);
    bridge.fire("global-shortcut", { accelerator: "Period", state: "Pressed" });
    expect(handler.mock.calls).toEqual([["toggleBlank"]]);
  });

  it("ends with nothing grabbed when unregistering right after registering, without waiting", async () => {
    const { bridge, platform } = setup();
    const grabbed = withShortcutService(bridge);
    const registering = platform.registerShortcuts(
      [
        { action: "nextItem", accelerator: "CommandOrControl+Right", description: "nextItem" },
        { action: "previousItem", accelerator: "CommandOrControl+Left", description: "previousItem" },
      ],
      vi.fn(),
    );
    await Promise.all([registering, platform.unregisterShortcuts()]);
    expect(grabbed).toEqual([]);
    expect(bridge.listenerCount("global-shortcut")).toBe(0);
  });

  it("unregisters through the service once, and not at all when nothing is registered", async () => {
    const { bridge, platform } = setup();
    withShortcutService(bridge);
    await platform.unregisterShortcuts();
    expect(bridge.calls).toEqual([]);

    await platform.registerShortcuts([{ action: "nextItem", accelerator: "CommandOrControl+Right", description: "nextItem" }], vi.fn());
    await platform.unregisterShortcuts();
    await platform.unregisterShortcuts();
    expect(bridge.commands("shortcut_unregister_all")).toHaveLength(1);
    expect(bridge.listenerCount("global-shortcut")).toBe(0);
  });

  const keys = [
    { action: "nextItem", accelerator: "CommandOrControl+Right", description: "Next item in the run of show" },
    { action: "toggleBlank", accelerator: "CommandOrControl+B", description: "Blank the shared screen, or show it again" },
  ] as const;

  // The store registers the keys at Present and lets them go at Stop.
  it("on a portal desktop asks it for the keys when they are registered, hears the grant, and gives them back", async () => {
    const { bridge, platform } = setup();
    bridge.answers.set("shortcut_support", () => PORTAL_SUPPORT);
    const reach: ShortcutReach[] = [];
    platform.onShortcutReach((latest) => reach.push(latest));
    const handler = vi.fn();
    await platform.registerShortcuts(keys, handler);
    expect(bridge.commands("shortcut_register")).toEqual([]);
    // Nothing works from other programs until the desktop answers.
    expect(reach).toEqual([]);
    expect(bridge.commands("portal_shortcut_add").map((call) => call.args)).toEqual(
      keys.map(({ accelerator, description }) => ({ accelerator, description })),
    );
    expect(bridge.commands("portal_shortcuts_bind")).toHaveLength(1);
    bridge.fire("portal-shortcuts", { keys: [{ accelerator: "CommandOrControl+Right", trigger: "Ctrl+→" }], error: null });
    await settle();
    expect(reach.at(-1)).toEqual({
      backend: "wayland",
      keys: [
        { action: "nextItem", accelerator: "CommandOrControl+Right", systemWide: true, trigger: "Ctrl+→" },
        { action: "toggleBlank", accelerator: "CommandOrControl+B", systemWide: false, trigger: null },
      ],
      error: null,
      triggerSettings: "dialog",
    });
    bridge.fire("global-shortcut", { accelerator: "CommandOrControl+Right", state: "Pressed" });
    expect(handler.mock.calls).toEqual([["nextItem"]]);

    await platform.unregisterShortcuts();
    await platform.unregisterShortcuts();
    expect(bridge.commands("portal_shortcuts_release")).toHaveLength(1);
    expect(reach.at(-1)?.keys.every((key) => !key.systemWide)).toBe(true);
    bridge.fire("global-shortcut", { accelerator: "CommandOrControl+Right", state: "Pressed" });
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it("on a portal desktop follows the triggers the desktop reports later, and hears it end the session", async () => {
    const { bridge, platform } = setup();
    bridge.answers.set("shortcut_support", () => PORTAL_SUPPORT);
    const reach: ShortcutReach[] = [];
    platform.onShortcutReach((latest) => reach.push(latest));
    await platform.refreshShortcutReach();
    expect(bridge.commands("portal_shortcuts_list")).toEqual([]);

    await platform.registerShortcuts(keys, vi.fn());
    bridge.fire("portal-shortcuts", { keys: [{ accelerator: "CommandOrControl+Right", trigger: "CTRL+Right" }], error: null });
    await platform.refreshShortcutReach();
    expect(bridge.commands("portal_shortcuts_list")).toHaveLength(1);
    // The rep changed the trigger in the desktop's dialog.
    await platform.configureShortcutTriggers();
    expect(bridge.commands("portal_shortcuts_configure")).toHaveLength(1);
    bridge.fire("portal-shortcuts", { keys: [{ accelerator: "CommandOrControl+Right", trigger: "LOGO+n" }], error: null });
    await settle();
    expect(reach.at(-1)?.keys[0]).toMatchObject({ systemWide: true, trigger: "LOGO+n" });

    bridge.fire("portal-shortcuts", { keys: [], error: "the desktop closed the session that held the system-wide keys" });
    await settle();
    expect(reach.at(-1)).toMatchObject({ error: expect.stringContaining("closed"), keys: [{ systemWide: false }, { systemWide: false }] });

    // The next Present binds again.
    await platform.unregisterShortcuts();
    await platform.registerShortcuts(keys, vi.fn());
    expect(bridge.commands("portal_shortcuts_bind")).toHaveLength(2);
    expect(bridge.listenerCount("portal-shortcuts")).toBe(1);
  });

  it("on a portal desktop says why when the desktop refuses the keys", async () => {
    const { bridge, platform } = setup();
    bridge.answers.set("shortcut_support", () => PORTAL_SUPPORT);
    const reach: ShortcutReach[] = [];
    platform.onShortcutReach((latest) => reach.push(latest));
    await platform.registerShortcuts(keys, vi.fn());
    bridge.fire("portal-shortcuts", { keys: [], error: "the desktop did not grant the system-wide keys: the request was cancelled on the desktop" });
    await settle();
    expect(reach.at(-1)).toMatchObject({ error: expect.stringContaining("cancelled"), keys: [{ systemWide: false }, { systemWide: false }] });
  });

  it.each([
    ["a desktop that allows nothing system-wide", { backend: "wayland", systemWide: "none", triggerSettings: null }, []],
    ["X11", { backend: "x11", systemWide: "x11", triggerSettings: null }, ["CommandOrControl+Right", "CommandOrControl+B"]],
  ])("on %s says so for every key and asks no portal", async (_desktop, support, grabbed) => {
    const { bridge, platform } = setup();
    bridge.answers.set("shortcut_support", () => support);
    const reach: ShortcutReach[] = [];
    await platform.registerShortcuts(keys, vi.fn());
    platform.onShortcutReach((latest) => reach.push(latest));
    expect(bridge.commands("shortcut_register").map((call) => call.args?.accelerator)).toEqual(grabbed);
    expect(bridge.commands("portal_shortcut_add")).toEqual([]);
    expect(reach.at(-1)?.keys.map((key) => key.systemWide)).toEqual(grabbed.length > 0 ? [true, true] : [false, false]);
  });
});

describe("DesktopPlatform windows and events", () => {
  it.each<[string, PageContext, boolean]>([
    ["the injected flag without a query", { __ORVANE_STAGE__: true, location: { href: "app://ui/index.html" } }, true],
    ["a stage query without the flag", { location: { href: "http://localhost:5273/?stage=1" } }, true],
    ["a flag that is not exactly true", { __ORVANE_STAGE__: "true", location: { href: "app://ui/index.html" } }, false],
    ["neither flag nor query", mainPage(), false],
  ])("isStageWindow with %s is %s", (_case, page, expected) => {
    expect(setup(page).platform.isStageWindow()).toBe(expected);
  });

  it("asks for the Stage state once when a Stage window starts, and never from the main window", async () => {
    const stage = setup({ __ORVANE_STAGE__: true, location: { href: "app://ui/index.html" } });
    await stage.platform.init();
    await stage.platform.init();
    expect(stage.bridge.emitted).toEqual([{ event: "stage-request", payload: undefined }]);

    const main = setup();
    await main.platform.init();
    expect(main.bridge.emitted).toEqual([]);
  });

  it("delivers stage states and requests to listeners until unsubscribed or disposed", async () => {
    const { bridge, platform } = setup();
    await platform.init();
    const states = vi.fn<(state: StageState) => void>();
    const requests = vi.fn();
    const stopStates = platform.onStageState(states);
    platform.onStageRequest(requests);

    const shown: StageState = { ...emptyStageState, blank: false, itemId: "item-1", deckPage: 3 };
    await platform.broadcastStage(shown);
    await platform.requestStageState();
    stopStates();
    await platform.broadcastStage(emptyStageState);
    platform.dispose();
    bridge.fire("stage-request");

    expect(states.mock.calls).toEqual([[shown]]);
    expect(requests).toHaveBeenCalledTimes(1);
    expect(["stage-state", "download-progress", "stage-request"].map((e) => bridge.listenerCount(e))).toEqual([
      0, 0, 0,
    ]);
  });
});

describe("the shell's command table", () => {
  interface Shape {
    type: string;
    nullable?: boolean;
    values?: string[];
    fields?: (Shape & { name: string })[];
    items?: Shape;
  }
  interface TableCommand {
    name: string;
    kind: string;
    arguments: (Shape & { name: string })[];
  }
  // Written from the table the shell dispatches on, so the two sides cannot drift.
  const table = (
    JSON.parse(readFileSync(new URL("../../../test-support/command-table.json", import.meta.url), "utf8")) as {
      commands: TableCommand[];
    }
  ).commands;

  /** Where a value the adapter sends leaves the shape the shell takes, as paths; empty when it fits. */
  function misfits(value: unknown, shape: Shape, path: string): string[] {
    if (value === null && shape.nullable) return [];
    const fits: Record<string, (value: unknown) => boolean> = {
      text: (value) => typeof value === "string" && (!shape.values || shape.values.includes(value)),
      boolean: (value) => typeof value === "boolean",
      integer: (value) => Number.isInteger(value),
      object: (value) => typeof value === "object" && value !== null && !Array.isArray(value),
      array: (value) => Array.isArray(value),
    };
    if (!fits[shape.type]?.(value)) return [`${path} is not ${shape.type}`];
    if (shape.type === "array") return (value as unknown[]).flatMap((element, index) => misfits(element, shape.items!, `${path}.${index}`));
    if (shape.type !== "object") return [];
    const record = value as Record<string, unknown>;
    const names = shape.fields!.map((field) => field.name);
    return [
      ...Object.keys(record).filter((name) => !names.includes(name)).map((name) => `${path}.${name} is not taken by the shell`),
      ...shape.fields!.flatMap((field) => (field.name in record ? misfits(record[field.name], field, `${path}.${field.name}`) : [`${path}.${field.name} is missing`])),
    ];
  }

  /** Every operation that reaches the shell, each once. */
  async function everyCommand(platform: Platform): Promise<void> {
    const abort = new AbortController();
    const download = platform.downloadAndStore(request({ thumbnailUrl: "https://files.example/intro.jpg" }), () => undefined, abort.signal);
    abort.abort();
    await download;
    await platform.secureGet("tokens");
    await platform.secureSet("tokens", "v");
    await platform.secureDelete("tokens");
    await platform.readLocalState();
    await platform.writeLocalState(libraryPart);
    await platform.sha256Hex(new Uint8Array([0, 127, 255]));
    await platform.sha256File(new File(["abc"], "master.mp4"));
    await platform.deleteBlob(blob());
    await platform.purgeItemFiles("item-1");
    await platform.listBlobs();
    await platform.checkForUpdate("http://srv");
    await platform.installUpdate({ version: "0.1.29", notes: null, url: "http://srv/x.deb", sha256: "c".repeat(64), bytes: 10 });
    await platform.restart("{}");
    await platform.registerShortcuts([{ action: "toggleBlank", accelerator: "CommandOrControl+B", description: "toggleBlank" }], () => undefined);
    await platform.unregisterShortcuts();
    await platform.openStageWindow();
    await platform.closeStageWindow();
    await platform.setStageFullscreen(true);
    await platform.moveStageToMonitor(1);
    await platform.setMainFullscreen(false);
    await platform.windowReport();
    await platform.stageMounted();
  }

  it("names exactly the commands the shell offers, each with the arguments and types it reads", async () => {
    const { bridge, platform } = setup();
    await everyCommand(platform);
    // A Wayland desktop lends the keys through its portal instead of grabs.
    bridge.answers.set("shortcut_support", () => PORTAL_SUPPORT);
    const onWayland = new DesktopPlatform(bridge, mainPage());
    await onWayland.registerShortcuts([{ action: "nextItem", accelerator: "CommandOrControl+Right", description: "Next" }], () => undefined);
    await onWayland.refreshShortcutReach();
    await onWayland.configureShortcutTriggers();
    await onWayland.unregisterShortcuts();

    expect([...new Set(bridge.calls.map((call) => call.command))].sort()).toEqual(table.map((command) => command.name).sort());
    for (const call of bridge.calls) {
      const command = table.find((entry) => entry.name === call.command)!;
      expect(misfits(call.args ?? {}, { type: "object", fields: command.arguments }, call.command)).toEqual([]);
    }
  });
});
