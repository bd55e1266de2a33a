import type { ShortcutAction } from "./types.ts";

// Help-text labels only: the accelerators themselves come from the shared shortcut list.
const KEYS: Readonly<Record<ShortcutAction, string>> = {
  nextItem: "→",
  previousItem: "←",
  blankScreen: "B",
};

/** "CommandOrControl" is the Command key on a Mac and Ctrl everywhere else; a label names only the one this machine has. */
export function isMac(userAgent: string): boolean {
  return /Mac OS X|Macintosh/.test(userAgent);
}

export function shortcutLabel(action: ShortcutAction, mac = typeof navigator !== "undefined" && isMac(navigator.userAgent)): string {
  return `${mac ? "⌘" : "Ctrl"} ${KEYS[action]}`;
}
