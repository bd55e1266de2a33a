// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installTooltips } from "./tooltips.ts";

let uninstall: () => void;

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = `<div id="bar"><button id="chip" title="Add everything shown"><span id="label">Add 7</span></button><button id="other" title="Sign out">x</button></div>`;
  uninstall = installTooltips();
});

afterEach(() => {
  uninstall();
  vi.useRealTimers();
  document.body.innerHTML = "";
});

const element = (id: string): HTMLElement => document.getElementById(id)!;
const bubble = (): HTMLElement => document.querySelector<HTMLElement>("[role=tooltip]")!;
const shown = (): string | null => (bubble().hidden ? null : bubble().textContent);

function hover(id: string): void {
  element(id).dispatchEvent(new MouseEvent("pointerover", { bubbles: true }));
  vi.advanceTimersByTime(500);
}

describe("tooltips", () => {
  it("draws the title after a pause instead of the native tooltip, and gives the title back on leaving", () => {
    element("label").dispatchEvent(new MouseEvent("pointerover", { bubbles: true }));
    expect(element("chip").hasAttribute("title")).toBe(false);
    vi.advanceTimersByTime(499);
    expect(shown()).toBeNull();
    vi.advanceTimersByTime(1);
    expect(shown()).toBe("Add everything shown");

    element("chip").dispatchEvent(new MouseEvent("pointerout", { bubbles: true, relatedTarget: element("label") }));
    expect(shown()).toBe("Add everything shown");
    element("chip").dispatchEvent(new MouseEvent("pointerout", { bubbles: true, relatedTarget: element("bar") }));
    expect(shown()).toBeNull();
    expect(element("chip").getAttribute("title")).toBe("Add everything shown");
  });

  it.each<[string, () => void]>([
    ["is removed", () => element("chip").remove()],
    ["goes with its whole screen", () => element("bar").replaceWith(document.createElement("main"))],
  ])("disappears when its anchor %s under a still pointer", async (_name, takeAway) => {
    hover("chip");
    expect(shown()).toBe("Add everything shown");
    takeAway();
    await Promise.resolve();
    expect(shown()).toBeNull();
  });

  it("follows a title changed while it shows, and moves to the next anchor", async () => {
    hover("chip");
    element("chip").setAttribute("title", "Nothing left to add");
    await Promise.resolve();
    expect(shown()).toBe("Nothing left to add");
    hover("other");
    expect(shown()).toBe("Sign out");
    expect(element("chip").getAttribute("title")).toBe("Nothing left to add");
  });

  it("hides on a press or a key", () => {
    hover("chip");
    element("chip").dispatchEvent(new MouseEvent("pointerdown", { bubbles: true }));
    expect(shown()).toBeNull();
    hover("other");
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Tab" }));
    expect(shown()).toBeNull();
  });
});
