import { describe, expect, it } from "vitest";
import {
  acceleratorOf,
  actionForPress,
  bindingsIn,
  keyCap,
  KEYMAP,
  keymapWith,
  keyTakenBy,
  matchesKeyPress,
  parseAccelerator,
  readKeyOverrides,
  type KeyBinding,
  type KeyOverrides,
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
// A look ahead's keys are heard before those, so they are checked among themselves.
const HEARD_TOGETHER: readonly (readonly KeyScope[])[] = [["cockpit", "system"], ["stage"], ["look-ahead"]];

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
    ["system", press("PageDown"), "stepForward"],
    ["system", press(" "), "stepForward"],
    ["system", press("ArrowLeft"), "stepBack"],
    ["system", press("Backspace"), "stepBack"],
    ["system", press("."), "toggleBlank"],
    ["system", press("b"), "toggleBlank"],
    ["system", press("b", { ctrlKey: true }), "toggleBlank"],
    ["system", press("ArrowRight", { metaKey: true }), "nextItem"],
    ["system", press("ArrowRight", { shiftKey: true }), "nextItem"],
    ["system", press("ArrowLeft", { ctrlKey: true }), "previousItem"],
    ["system", press("F5"), "presentFromStart"],
    ["system", press("F5", { shiftKey: true }), "presentFromSelection"],
    ["system", press("ArrowRight", { altKey: true }), null],
    ["cockpit", press("Escape"), "blankNow"],
    ["stage", press("PageDown"), "stagePageForward"],
    ["stage", press("ArrowLeft"), "stagePageBack"],
    ["stage", press("ArrowLeft", { shiftKey: true }), null],
    ["stage", press("F11"), "toggleFullscreen"],
    ["stage", press("Escape"), "leaveFullscreen"],
  ])("in the %s scope %o is %s", (scope, keyPress, action) => {
    expect(actionForPress(bindingsIn(scope), keyPress)).toBe(action);
  });
});

describe("the rep's keys", () => {
  it("put the rep's keys in place of an action's own, an empty list turning it off, and never touch the Stage's", () => {
    const keymap = keymapWith({ toggleBlank: ["X"], stepBack: [], leaveFullscreen: ["Q"] });
    expect(actionForPress(bindingsIn("system", keymap), press("x"))).toBe("toggleBlank");
    expect(actionForPress(bindingsIn("system", keymap), press("."))).toBeNull();
    expect(actionForPress(bindingsIn("system", keymap), press("PageUp"))).toBeNull();
    expect(actionForPress(bindingsIn("stage", keymap), press("Escape"))).toBe("leaveFullscreen");
  });

  it.each<[string, KeyOverrides, string, string | null]>([
    ["a key another action has", {}, "PageDown", "stepForward"],
    ["the same key spelled another way", {}, "cmdorctrl+right", "nextItem"],
    ["the action's own key", {}, "Period", null],
    ["a key the main window and the Stage both use", {}, "F11", "toggleWindowFullscreen"],
    ["a key only the Stage uses, once the main window's is moved", { toggleWindowFullscreen: ["F10"] }, "F11", null],
    ["a free key", {}, "X", null],
  ])("find who holds %s", (_case, overrides, accelerator, takenBy) => {
    expect(keyTakenBy(keymapWith(overrides), "toggleBlank", accelerator)?.action ?? null).toBe(takenBy);
  });

  it.each<[KeyPress, string | null]>([
    [press("PageDown"), "PageDown"],
    [press(" "), "Space"],
    [press("."), "Period"],
    [press("x"), "X"],
    [press("F5", { shiftKey: true }), "Shift+F5"],
    [press("ArrowRight", { metaKey: true, altKey: true }), "CommandOrControl+Alt+Right"],
    [press("Shift", { shiftKey: true }), null],
    [press("é"), null],
  ])("spell the press %o as %s, which reads back as the same key", (keyPress, accelerator) => {
    expect(acceleratorOf(keyPress)).toBe(accelerator);
    if (accelerator !== null) expect(matchesKeyPress(parseAccelerator(accelerator)!, keyPress)).toBe(true);
  });

  it("read back only what this version can use", () => {
    expect(readKeyOverrides({ toggleBlank: ["Period", "Hyper+X", 4], stepBack: [], zoomIn: ["Z"], leaveFullscreen: ["Q"] })).toEqual({
      toggleBlank: ["Period"],
      stepBack: [],
    });
    expect(readKeyOverrides(["B"])).toEqual({});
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
