// Every key the application answers, in one table: the cockpit's listener, the Stage window's,
// the shell's system-wide grab, the browser tab's stand-in for it and the key hints all read it,
// so a key cannot work in one place and be promised differently in another.

/**
 * Where a key is heard. `cockpit`: the main window while it has the focus. `stage`: the shared
 * window while it has the focus. `system`: everywhere, grabbed by the shell even while another
 * application (the meeting tool) has the focus; the main window answers it too when it reaches
 * the page itself (a browser tab, or a grab the system refused).
 */
export type KeyScope = "cockpit" | "stage" | "system";

export const KEY_ACTIONS = [
  "blankScreen",
  "nextItem",
  "previousItem",
  "stepForward",
  "stepBack",
  "pageForward",
  "pageBack",
  "skipForward",
  "skipBack",
  "blankNow",
  "stagePageForward",
  "stagePageBack",
  "leaveFullscreen",
  "toggleFullscreen",
] as const;
export type KeyAction = (typeof KEY_ACTIONS)[number];

export interface KeyBinding {
  action: KeyAction;
  /** Accelerators: modifiers, then one key, joined by "+" ("CommandOrControl+Right", "PageDown"). */
  keys: readonly string[];
  scope: KeyScope;
  /** What the action does, in the words the help text uses. */
  description: string;
  /** The word a key hint shows beside its key cap. */
  hint: string;
}

export const KEYMAP: readonly KeyBinding[] = Object.freeze([
  { action: "blankScreen", keys: ["CommandOrControl+B"], scope: "system", description: "Blank the shared screen instantly", hint: "Blank" },
  { action: "nextItem", keys: ["CommandOrControl+Right"], scope: "system", description: "Next item in the run of show", hint: "Next" },
  { action: "previousItem", keys: ["CommandOrControl+Left"], scope: "system", description: "Previous item in the run of show", hint: "Previous" },
  { action: "stepForward", keys: ["Right"], scope: "cockpit", description: "Next page of a deck, or the next item after its last page", hint: "Forward" },
  { action: "stepBack", keys: ["Left"], scope: "cockpit", description: "Previous page of a deck, or the previous item before its first page", hint: "Back" },
  { action: "pageForward", keys: ["PageDown"], scope: "cockpit", description: "Next page of a deck, never another item", hint: "Page" },
  { action: "pageBack", keys: ["PageUp"], scope: "cockpit", description: "Previous page of a deck, never another item", hint: "Page" },
  { action: "skipForward", keys: ["Shift+Right"], scope: "cockpit", description: "Next item without turning a page", hint: "Skip" },
  { action: "skipBack", keys: ["Shift+Left"], scope: "cockpit", description: "Previous item without turning a page", hint: "Skip" },
  { action: "blankNow", keys: ["Escape"], scope: "cockpit", description: "Blank the shared screen; it never shows it again", hint: "Blank" },
  { action: "stagePageForward", keys: ["Right", "PageDown"], scope: "stage", description: "Next page of the deck on the Stage", hint: "Page" },
  { action: "stagePageBack", keys: ["Left", "PageUp"], scope: "stage", description: "Previous page of the deck on the Stage", hint: "Page" },
  { action: "leaveFullscreen", keys: ["Escape"], scope: "stage", description: "Leave fullscreen", hint: "Window" },
  { action: "toggleFullscreen", keys: ["F11"], scope: "stage", description: "Enter or leave fullscreen", hint: "Fullscreen" },
] satisfies KeyBinding[]);

export function bindingOf(action: KeyAction, keymap: readonly KeyBinding[] = KEYMAP): KeyBinding {
  const found = keymap.find((binding) => binding.action === action);
  if (!found) throw new Error(`the keymap has no action ${action}`);
  return found;
}

export const bindingsIn = (scope: KeyScope, keymap: readonly KeyBinding[] = KEYMAP): KeyBinding[] =>
  keymap.filter((binding) => binding.scope === scope);

/** One accelerator read into what a key press is compared with. */
export interface KeyCombo {
  /** A key press's `key`, lower case: "arrowright", "pagedown", " ", "b", "f5". */
  key: string;
  commandOrControl: boolean;
  shift: boolean;
  alt: boolean;
}

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

// Accelerator key names and what a page's key event calls the same key.
const NAMED_KEYS: Readonly<Record<string, string>> = {
  right: "arrowright",
  left: "arrowleft",
  up: "arrowup",
  down: "arrowdown",
  pageup: "pageup",
  pagedown: "pagedown",
  home: "home",
  end: "end",
  space: " ",
  backspace: "backspace",
  escape: "escape",
  enter: "enter",
  tab: "tab",
  period: ".",
};

function keyNamed(part: string): string | null {
  if (Object.hasOwn(NAMED_KEYS, part)) return NAMED_KEYS[part]!;
  if (/^f([1-9]|1[0-9]|2[0-4])$/.test(part)) return part;
  return /^[a-z0-9]$/.test(part) ? part : null;
}

/** "CommandOrControl+Right" and the like; null for a form this reader does not know. */
export function parseAccelerator(accelerator: string): KeyCombo | null {
  const combo: KeyCombo = { key: "", commandOrControl: false, shift: false, alt: false };
  for (const part of accelerator.split("+").map((p) => p.trim().toLowerCase())) {
    const key = combo.key === "" ? keyNamed(part) : null;
    if (part === "commandorcontrol" || part === "cmdorctrl") combo.commandOrControl = true;
    else if (part === "shift") combo.shift = true;
    else if (part === "alt") combo.alt = true;
    else if (key !== null) combo.key = key;
    else return null;
  }
  return combo.key === "" ? null : combo;
}

export function matchesKeyPress(combo: KeyCombo, press: KeyPress): boolean {
  return (
    press.key.toLowerCase() === combo.key &&
    (press.ctrlKey || press.metaKey) === combo.commandOrControl &&
    press.shiftKey === combo.shift &&
    press.altKey === combo.alt
  );
}

/** The action of the first of `bindings` with a key that is this press, or null. */
export function actionForPress(bindings: readonly KeyBinding[], press: KeyPress): KeyAction | null {
  for (const binding of bindings) {
    for (const accelerator of binding.keys) {
      const combo = parseAccelerator(accelerator);
      if (combo && matchesKeyPress(combo, press)) return binding.action;
    }
  }
  return null;
}

const KEY_CAPS: Readonly<Record<string, string>> = {
  arrowright: "→",
  arrowleft: "←",
  arrowup: "↑",
  arrowdown: "↓",
  pageup: "Page Up",
  pagedown: "Page Down",
  " ": "Space",
  backspace: "Backspace",
  escape: "Esc",
  enter: "Enter",
  tab: "Tab",
  home: "Home",
  end: "End",
};

/**
 * What a key cap says for an accelerator: "Ctrl →", "⌘ B", "Shift F5". "CommandOrControl" is the
 * Command key on a Mac and Ctrl everywhere else, and a label names only the one the machine has.
 */
export function keyCap(accelerator: string, mac: boolean): string {
  const combo = parseAccelerator(accelerator);
  if (!combo) return accelerator;
  const parts: string[] = [];
  if (combo.commandOrControl) parts.push(mac ? "⌘" : "Ctrl");
  if (combo.alt) parts.push(mac ? "⌥" : "Alt");
  if (combo.shift) parts.push("Shift");
  parts.push(KEY_CAPS[combo.key] ?? combo.key.toUpperCase());
  return parts.join(" ");
}
