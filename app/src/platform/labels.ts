import type { ShortcutAction } from "./types.ts";

// Help-text labels only: the accelerators themselves come from the shared shortcut list.
const SHORTCUT_LABELS: Readonly<Record<ShortcutAction, string>> = {
  nextItem: "⌘/Ctrl →",
  previousItem: "⌘/Ctrl ←",
  blankScreen: "⌘/Ctrl B",
};

export function shortcutLabel(action: ShortcutAction): string {
  return SHORTCUT_LABELS[action];
}
