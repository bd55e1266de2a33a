import type { DisplayBackend, ShortcutReach } from "@orvane/shared";

const BACKEND_NAMES: Readonly<Record<DisplayBackend, string>> = { x11: "X11", wayland: "Wayland" };

function sentence(text: string): string {
  const trimmed = text.trim();
  const capital = trimmed.charAt(0).toUpperCase() + trimmed.slice(1);
  return /[.!?]$/.test(capital) ? capital : `${capital}.`;
}

/** What the cockpit says about the keys: which work from the meeting tool and which only in front. */
export function reachLines(reach: ShortcutReach, keyLabel: (accelerator: string) => string): string[] {
  const lines: string[] = [];
  if (reach.backend) lines.push(`This is a ${BACKEND_NAMES[reach.backend]} desktop.`);
  if (reach.error) lines.push(sentence(reach.error));
  for (const key of reach.keys) {
    const name = keyLabel(key.accelerator);
    if (!key.systemWide) lines.push(`On this desktop ${name} works only while Orvane is in front.`);
    else if (key.trigger) lines.push(`${name} works from every program (the desktop lists it as ${key.trigger}).`);
    else lines.push(`${name} works from every program.`);
  }
  return lines;
}
