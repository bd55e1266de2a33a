import { describe, expect, it } from "vitest";
import {
  actionForPress,
  bindingsIn,
  keyCap,
  KEYMAP,
  matchesKeyPress,
  parseAccelerator,
  type KeyBinding,
  type KeyPress,
  type KeyScope,
} from "../src/index.ts";

const press = (key: string, modifiers: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...modifiers,
});

// The main window hears its own keys and the system-wide ones that reach it.
const HEARD_TOGETHER: readonly (readonly KeyScope[])[] = [["cockpit", "system"], ["stage"]];

describe("the keymap", () => {
  it("names every action once, and every key in a form both the page and the shell read", () => {
    expect(new Set(KEYMAP.map((binding) => binding.action)).size).toBe(KEYMAP.length);
    for (const binding of KEYMAP) {
      expect(binding.keys.length, binding.action).toBeGreaterThan(0);
      for (const accelerator of binding.keys) expect(parseAccelerator(accelerator), accelerator).not.toBeNull();
    }
  });

  it.each(HEARD_TOGETHER)("gives no key two actions where %s are heard together", (...scopes) => {
    const keys = scopes.flatMap((scope) => bindingsIn(scope)).flatMap((binding: KeyBinding) => binding.keys.map((key) => key.toLowerCase()));
    expect(new Set(keys).size).toBe(keys.length);
  });

  it.each<[KeyScope, KeyPress, string | null]>([
    ["system", press("b", { ctrlKey: true }), "blankScreen"],
    ["system", press("ArrowRight", { metaKey: true }), "nextItem"],
    ["system", press("ArrowLeft", { ctrlKey: true }), "previousItem"],
    ["cockpit", press("ArrowRight"), "stepForward"],
    ["cockpit", press("ArrowRight", { shiftKey: true }), "skipForward"],
    ["cockpit", press("PageUp"), "pageBack"],
    ["cockpit", press("Escape"), "blankNow"],
    ["cockpit", press("ArrowRight", { altKey: true }), null],
    ["stage", press("PageDown"), "stagePageForward"],
    ["stage", press("ArrowLeft"), "stagePageBack"],
    ["stage", press("ArrowLeft", { shiftKey: true }), null],
    ["stage", press("F11"), "toggleFullscreen"],
    ["stage", press("Escape"), "leaveFullscreen"],
  ])("in the %s scope %o is %s", (scope, keyPress, action) => {
    expect(actionForPress(bindingsIn(scope), keyPress)).toBe(action);
  });
});

describe("accelerators", () => {
  it.each<[string, KeyPress, boolean]>([
    ["CommandOrControl+Right", press("ArrowRight", { ctrlKey: true }), true],
    ["CommandOrControl+Right", press("ArrowRight", { metaKey: true }), true],
    ["CommandOrControl+Right", press("ArrowRight"), false],
    ["CommandOrControl+Left", press("ArrowRight", { ctrlKey: true }), false],
    ["CommandOrControl+B", press("B", { ctrlKey: true }), true],
    ["CommandOrControl+B", press("b", { ctrlKey: true, shiftKey: true }), false],
    ["CommandOrControl+B", press("b", { ctrlKey: true, altKey: true }), false],
    ["Shift+F5", press("F5", { shiftKey: true }), true],
    ["F5", press("F5", { shiftKey: true }), false],
    ["Period", press("."), true],
    ["Space", press(" "), true],
    ["Backspace", press("Backspace"), true],
  ])("%s against %o is %s", (accelerator, keyPress, expected) => {
    const combo = parseAccelerator(accelerator);
    expect(combo).not.toBeNull();
    expect(combo && matchesKeyPress(combo, keyPress)).toBe(expected);
  });

  it.each(["CommandOrControl", "CommandOrControl+B+C", "Hyper+B", "CommandOrControl+constructor", "F25", "F0", "."])("refuses %s", (accelerator) => {
    expect(parseAccelerator(accelerator)).toBeNull();
  });

  it.each<[string, boolean, string]>([
    ["CommandOrControl+B", false, "Ctrl B"],
    ["CommandOrControl+Right", true, "⌘ →"],
    ["Shift+F5", false, "Shift F5"],
    ["PageDown", false, "Page Down"],
    ["Period", false, "."],
    ["Space", false, "Space"],
  ])("labels %s (Mac %s) as %s", (accelerator, mac, label) => {
    expect(keyCap(accelerator, mac)).toBe(label);
  });
});
