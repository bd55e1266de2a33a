import { describe, expect, it } from "vitest";
import { matchesKeyPress, parseAccelerator, type KeyPress } from "./page-shortcuts.ts";

const press = (key: string, modifiers: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...modifiers,
});

describe("page shortcuts", () => {
  it.each<[string, KeyPress, boolean]>([
    ["CommandOrControl+Right", press("ArrowRight", { ctrlKey: true }), true],
    ["CommandOrControl+Right", press("ArrowRight", { metaKey: true }), true],
    ["CommandOrControl+Right", press("ArrowRight"), false],
    ["CommandOrControl+Left", press("ArrowRight", { ctrlKey: true }), false],
    ["CommandOrControl+B", press("B", { ctrlKey: true }), true],
    ["CommandOrControl+B", press("b", { ctrlKey: true, shiftKey: true }), false],
    ["CommandOrControl+B", press("b", { ctrlKey: true, altKey: true }), false],
  ])("%s against %o is %s", (accelerator, keyPress, expected) => {
    const combo = parseAccelerator(accelerator);
    expect(combo).not.toBeNull();
    expect(combo && matchesKeyPress(combo, keyPress)).toBe(expected);
  });

  it.each(["CommandOrControl", "CommandOrControl+B+C", "Hyper+B", "CommandOrControl+constructor"])(
    "refuses %s",
    (accelerator) => {
      expect(parseAccelerator(accelerator)).toBeNull();
    },
  );
});
