import { describe, expect, it } from "vitest";
import { matchesKeyPress, parseAccelerator } from "../platform/page-shortcuts.ts";
import { SHORTCUTS } from "./shortcuts.ts";

describe("SHORTCUTS", () => {
  // The page's own key handler must understand every accelerator the shell registers, or a browser
  // tab would silently lose a key the help text promises.
  it.each([
    ["blankScreen", "b"],
    ["nextItem", "ArrowRight"],
    ["previousItem", "ArrowLeft"],
  ])("%s answers Ctrl+%s in a page", (action, key) => {
    const shortcut = SHORTCUTS.find((entry) => entry.action === action);
    const combo = shortcut && parseAccelerator(shortcut.accelerator);
    expect(combo).toBeTruthy();
    expect(combo && matchesKeyPress(combo, { key, ctrlKey: true, metaKey: false, shiftKey: false, altKey: false })).toBe(true);
  });
});
