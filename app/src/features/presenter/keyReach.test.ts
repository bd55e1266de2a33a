import { describe, expect, it } from "vitest";
import { keyLabel } from "../../platform/labels.ts";
import { reachLines } from "./keyReach.ts";

describe("what the cockpit says about the keys", () => {
  const pc = (accelerator: string) => keyLabel(accelerator, false);

  it("says per key whether it works from other programs, and why none do when the desktop refused", () => {
    expect(
      reachLines(
        {
          backend: "wayland",
          keys: [
            { action: "nextItem", accelerator: "CommandOrControl+Right", systemWide: false, trigger: null },
            { action: "toggleBlank", accelerator: "CommandOrControl+B", systemWide: true, trigger: "Super+B" },
            { action: "previousItem", accelerator: "CommandOrControl+Left", systemWide: true, trigger: null },
            { action: "presentFromSelection", accelerator: "Shift+F5", systemWide: false, trigger: null },
          ],
          error: "the desktop did not grant the system-wide keys: the request was cancelled on the desktop",
          triggerSettings: "dialog",
        },
        pc,
      ),
    ).toEqual([
      "This desktop runs Wayland.",
      "The desktop did not grant the system-wide keys: the request was cancelled on the desktop.",
      "On this desktop Ctrl+→ works only while Orvane is in front.",
      "Ctrl+B works from every program (the desktop lists it as Super+B).",
      "Ctrl+← works from every program.",
      "On this desktop Shift+F5 works only while Orvane is in front.",
    ]);
  });

  it.each([
    ["every key reaches every program", [true, true, true], ["Every presenting key works from every program."]],
    [
      "one key only in front",
      [false, true, true],
      ["On this desktop Page Down works only while Orvane is in front.", "The other presenting keys work from every program."],
    ],
  ])("says it once when %s", (_case, systemWide, said) => {
    const accelerators = ["PageDown", "PageUp", "Period"];
    const keys = accelerators.map((accelerator, at) => ({ action: "stepForward" as const, accelerator, systemWide: systemWide[at]!, trigger: null }));
    expect(reachLines({ backend: "x11", keys, error: null, triggerSettings: null }, pc)).toEqual(["This desktop runs X11.", ...said]);
  });

  it("names the keys in this machine's words", () => {
    const mac = (accelerator: string) => keyLabel(accelerator, true);
    const reach = { backend: null, keys: [{ action: "nextItem" as const, accelerator: "CommandOrControl+Right", systemWide: true, trigger: null }], error: null, triggerSettings: null };
    expect(reachLines(reach, mac)).toEqual(["⌘→ works from every program."]);
  });
});
