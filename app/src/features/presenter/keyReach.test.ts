import { describe, expect, it } from "vitest";
import { keyName, reachLines } from "./keyReach.ts";

describe("what the cockpit says about the keys", () => {
  it.each([
    ["CommandOrControl+Right", "Ctrl+→"],
    ["CommandOrControl+Left", "Ctrl+←"],
    ["CommandOrControl+B", "Ctrl+B"],
    ["Shift+F5", "Shift+F5"],
  ])("names %s as %s", (accelerator, name) => {
    expect(keyName(accelerator)).toBe(name);
  });

  it("says per key whether it works from other programs, and why none do when the desktop refused", () => {
    expect(
      reachLines({
        backend: "wayland",
        keys: [
          { action: "nextItem", accelerator: "CommandOrControl+Right", systemWide: false, trigger: null },
          { action: "blankScreen", accelerator: "CommandOrControl+B", systemWide: true, trigger: "Super+B" },
          { action: "previousItem", accelerator: "CommandOrControl+Left", systemWide: true, trigger: null },
        ],
        error: "the desktop did not grant the system-wide keys: the request was cancelled on the desktop",
      }),
    ).toEqual([
      "This is a Wayland desktop.",
      "The desktop did not grant the system-wide keys: the request was cancelled on the desktop.",
      "On this desktop Ctrl+→ works only while Orvane is in front.",
      "Ctrl+B works from every program (the desktop lists it as Super+B).",
      "Ctrl+← works from every program.",
    ]);
  });
});
