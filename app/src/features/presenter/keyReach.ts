import type { DisplayBackend, ShortcutReach } from "@orvane/shared";

const BACKEND_NAMES: Readonly<Record<DisplayBackend, string>> = { x11: "X11", wayland: "Wayland" };

function sentence(text: string): string {
  const trimmed = text.trim();
  const capital = trimmed.charAt(0).toUpperCase() + trimmed.slice(1);
  return /[.!?]$/.test(capital) ? capital : `${capital}.`;
}

/**
 * A key cap as a sentence writes it: the caps show "Ctrl →" side by side, a sentence "Ctrl+→"
 * (and "⌘→", as a Mac writes its symbols).
 */
const inText = (cap: string): string => cap.replace(/(Ctrl|Alt|Shift) (?=\S)/g, "$1+").replace(/([⌘⌥]) (?=\S)/g, "$1");

/**
 * What the cockpit says about the keys: which work from the meeting tool and which only in front.
 * Keys that simply work everywhere are one line when there are several: the rep reads the
 * exceptions, not a list of every key that needs no thought.
 */
export function reachLines(reach: ShortcutReach, keyLabel: (accelerator: string) => string): string[] {
  const lines: string[] = [];
  if (reach.backend) lines.push(`This desktop runs ${BACKEND_NAMES[reach.backend]}.`);
  if (reach.error) lines.push(sentence(reach.error));
  const plain = reach.keys.filter((key) => key.systemWide && !key.trigger);
  for (const key of reach.keys) {
    const name = inText(keyLabel(key.accelerator));
    if (!key.systemWide) lines.push(`On this desktop ${name} works only while Orvane is in front.`);
    else if (key.trigger) lines.push(`${name} works from every program (the desktop lists it as ${key.trigger}).`);
    else if (plain.length === 1) lines.push(`${name} works from every program.`);
  }
  if (plain.length > 1) {
    lines.push(plain.length === reach.keys.length ? "Every presenting key works from every program." : "The other presenting keys work from every program.");
  }
  return lines;
}
