// What the shell lets a page do, seen from the pages of the real shell: only
// the app's own top frame is answered, each window has its own commands, the
// views stay on the app's origin and frames are only the embedded players.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDesktopSession, waitFor, type DesktopSession } from "../../../test-support/desktop-session.ts";
import { startShellDriver, type ShellDriver } from "../../../test-support/shell-driver.ts";
import { invoke } from "./page.ts";

/** How a message posted straight to the handler ended, as the posting frame saw it. */
type RawOutcome = { settled: false } | { settled: true; answered: unknown } | { settled: true; rejected: string };

let desktop: DesktopSession;
let shell: ShellDriver;
let mainHandle: string;
let stranger: Server;
let strangerUrl: string;
const strangerRequests: string[] = [];

beforeAll(async () => {
  desktop = await startDesktopSession();
  shell = await startShellDriver(desktop);
  await shell.driver.manage().setTimeouts({ script: 30_000 });
  mainHandle = await shell.driver.getWindowHandle();
  await waitFor("the bridge in the main window", async () =>
    (await shell.driver.executeScript("return typeof window.__ORVANE_BRIDGE__ === 'object'")) ? true : undefined,
  );
  // Stands for any page on the network that a deck or a script might send a view to.
  stranger = createServer((request, response) => {
    strangerRequests.push(request.url ?? "");
    response.writeHead(200, { "Content-Type": "text/html" }).end("<p>not the app</p>");
  });
  await new Promise<void>((resolve) => stranger.listen(0, "127.0.0.1", resolve));
  strangerUrl = `http://127.0.0.1:${(stranger.address() as AddressInfo).port}`;
});

afterAll(async () => {
  await shell?.stop();
  await desktop?.stop();
  stranger?.close();
});

/**
 * Posts a message straight to the handler from a frame of the main page (or the top frame
 * itself), then sends the same message through the top frame's bridge. The shell answers one
 * command's calls in the order they arrive, and an event at once, so by the time the bridge's
 * copy is answered, an answer to the raw one would have arrived.
 */
async function postRaw(from: "sub-frame" | "top frame", message: Record<string, unknown>): Promise<RawOutcome> {
  await shell.driver.switchTo().window(mainHandle);
  return shell.driver.executeAsyncScript<RawOutcome>(
    `const [from, message, done] = arguments;
     let target = window;
     if (from === "sub-frame") {
       const frame = document.createElement("iframe");
       document.body.append(frame);
       target = frame.contentWindow;
     }
     let outcome = { settled: false };
     target.webkit.messageHandlers.orvane.postMessage(JSON.stringify(message)).then(
       (answered) => { outcome = { settled: true, answered }; },
       (error) => { outcome = { settled: true, rejected: String(error) }; });
     const bridge = window.__ORVANE_BRIDGE__;
     const copy = "event" in message ? bridge.emit(message.event, message.payload) : bridge.invoke(message.command, message.args);
     copy.then(
       () => setTimeout(() => done(outcome), 0),
       (error) => done({ settled: true, rejected: "the bridge's own copy failed: " + error }));`,
    from,
    message,
  );
}

/**
 * A message the shell drops still settles, on WebKit's side: with nothing, once the shell let go
 * of it. What matters is that nothing of the shell's reaches the frame, not even a refusal.
 */
function expectNoAnswer(outcome: RawOutcome): void {
  expect(outcome).not.toEqual({ settled: true, answered: expect.stringMatching(/./) });
  if (outcome.settled && "rejected" in outcome) expect(outcome.rejected).not.toMatch(/"ok"|"error"|window may not/);
}

describe("who the shell answers", () => {
  it("answers the app's own top frame through its bridge", async () => {
    expect(await invoke(shell.driver, "secret_set", { key: "tokens", value: "refresh-token" })).toEqual({ ok: null });
    expect(await invoke(shell.driver, "secret_get", { key: "tokens" })).toEqual({ ok: "refresh-token" });
  });

  it.each([
    ["a sub-frame's own call", "sub-frame", { command: "secret_get", args: { key: "tokens" } }],
    ["a sub-frame's event", "sub-frame", { event: "stage-state", payload: null }],
    ["a sub-frame guessing a key", "sub-frame", { key: "0".repeat(64), command: "secret_get", args: { key: "tokens" } }],
    ["a call without the key from the top frame", "top frame", { command: "secret_get", args: { key: "tokens" } }],
  ] as const)("gives no answer at all to %s", async (_case, from, message) => {
    expectNoAnswer(await postRaw(from, message));
  });

  it("keeps the key out of every place the page can read", async () => {
    const exposed = await shell.driver.executeScript<string[]>(
      `const looksLikeKey = (text) => /[0-9a-f]{64}/.test(text);
       const bridge = window.__ORVANE_BRIDGE__;
       const found = Object.getOwnPropertyNames(bridge).filter((name) => looksLikeKey(String(bridge[name])));
       for (const name of Object.getOwnPropertyNames(window)) {
         let value;
         try { value = window[name]; } catch { continue; }
         if (typeof value === "string" && looksLikeKey(value)) found.push(name);
       }
       return found;`,
    );
    expect(exposed).toEqual([]);
  });
});

describe("the Stage window's commands", () => {
  let stageHandle: string;

  beforeAll(async () => {
    await shell.driver.switchTo().window(mainHandle);
    expect(await invoke(shell.driver, "open_stage_window")).toEqual({ ok: null });
    stageHandle = await waitFor("the stage window", async () =>
      (await shell.driver.getAllWindowHandles()).find((handle) => handle !== mainHandle),
    );
    await shell.driver.switchTo().window(stageHandle);
    await waitFor("the bridge in the stage window", async () =>
      (await shell.driver.executeScript("return typeof window.__ORVANE_BRIDGE__ === 'object'")) ? true : undefined,
    );
  });

  it.each([
    ["secret_get", { key: "tokens" }],
    ["secret_set", { key: "tokens", value: "stolen" }],
    ["state_write", { catalogue: null, library: "{}", accounts: null }],
    ["blob_delete_item", { itemId: "item-1" }],
    ["download_artifact", { request: {} }],
    ["update_install", { build: {} }],
    ["app_restart", { resume: "" }],
    ["shortcut_register", { accelerator: "CommandOrControl+B" }],
    ["close_stage_window", {}],
  ])("refuses %s with the bridge's own error", async (command, args) => {
    await shell.driver.switchTo().window(stageHandle);
    expect(await invoke(shell.driver, command, args)).toEqual({ error: `the stage window may not call ${command}` });
  });

  it("still runs the commands the Stage needs, and the main window keeps its secret", async () => {
    await shell.driver.switchTo().window(stageHandle);
    expect(await invoke(shell.driver, "stage_mounted")).toEqual({ ok: null });
    await shell.driver.switchTo().window(mainHandle);
    expect(await invoke(shell.driver, "secret_get", { key: "tokens" })).toEqual({ ok: "refresh-token" });
  });
});

describe("where the views may go", () => {
  /** Fails as soon as the condition breaks; passes once it has held for the whole window. */
  async function holdsFor(what: string, windowMs: number, condition: () => Promise<boolean>): Promise<void> {
    const until = Date.now() + windowMs;
    while (Date.now() < until) {
      if (!(await condition())) throw new Error(`${what} broke`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  it("never takes the main window to another origin, nor opens a window for it", async () => {
    await shell.driver.switchTo().window(mainHandle);
    const windowsBefore = (await shell.driver.getAllWindowHandles()).length;
    await shell.driver.executeScript(
      `const [away] = arguments;
       window.open(away + "/popup", "_blank");
       const link = document.createElement("a");
       link.href = away + "/link";
       link.target = "_blank";
       document.body.append(link);
       link.click();
       window.location.href = away + "/top";`,
      strangerUrl,
    );
    // Nothing happening has no moment of its own to wait for; a navigation the policy let
    // through reaches the stranger well inside this window.
    await holdsFor("staying on the app's page", 3_000, async () => {
      const handles = await shell.driver.getAllWindowHandles();
      const url = await shell.driver.getCurrentUrl();
      return strangerRequests.length === 0 && handles.length === windowsBefore && url.startsWith("app://ui/");
    });
    expect(await invoke(shell.driver, "sha256_hex", { payload: [] })).toHaveProperty("ok");
  });

  it("frames an embedded player's origin and refuses any other https origin", async () => {
    await shell.driver.switchTo().window(mainHandle);
    const blocked = await shell.driver.executeAsyncScript<string[]>(
      `const done = arguments[0];
       const blocked = [];
       document.addEventListener("securitypolicyviolation", (event) => {
         if (event.effectiveDirective !== "frame-src") return;
         blocked.push(event.blockedURI);
         // Violations are reported in the order the frames were added: the player's would be first.
         setTimeout(() => done(blocked), 0);
       });
       for (const src of ["https://player.vimeo.com/video/1", "https://pages.example.com/deck-link"]) {
         const frame = document.createElement("iframe");
         frame.src = src;
         document.body.append(frame);
       }`,
    );
    // A refused cross-origin frame is reported by its origin alone.
    expect(blocked).toEqual(["https://pages.example.com"]);
  });
});
