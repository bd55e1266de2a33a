// Every key the application answers, in one table: the cockpit's listener, the Stage window's,
// the shell's system-wide grab, the browser tab's stand-in for it and the key hints all read it,
// so a key cannot work in one place and be promised differently in another.

/**
 * Where a key is heard. `cockpit`: the main window while it has the focus. `stage`: the shared
 * window while it has the focus. `system`: the clicker's keys, grabbed by the shell from Present
 * to Stop so that they work while another application (the meeting tool) has the focus, and
 * released otherwise so that other programs keep them; the main window answers them itself when
 * they reach the page (outside a presentation, in a browser tab, or where a grab was refused).
 * `look-ahead`: the main window while the rep looks at an entry privately; heard before the
 * others there, so a key can mean one thing in a look and another outside it.
 */
export type KeyScope = "cockpit" | "stage" | "system" | "look-ahead";

export const KEY_ACTIONS = [
  "stepForward",
  "stepBack",
  "toggleBlank",
  "nextItem",
  "previousItem",
  "presentFromStart",
  "presentFromSelection",
  "blankNow",
  "leaveLookAhead",
  "togglePointer",
  "stagePageForward",
  "stagePageBack",
  "leaveFullscreen",
  "toggleFullscreen",
  "toggleWindowFullscreen",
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

// A clicker sends Page Down and Page Up, or the arrows, or Space and Backspace, and "." or "B"
// for its blank button; which depends on its maker, so each action answers all of them.
export const KEYMAP: readonly KeyBinding[] = Object.freeze([
  {
    action: "stepForward",
    keys: ["PageDown", "Right", "Space"],
    scope: "system",
    description: "Next page of a deck, or the next entry after its last page",
    hint: "Next",
  },
  {
    action: "stepBack",
    keys: ["PageUp", "Left", "Backspace"],
    scope: "system",
    description: "Previous page of a deck, or the previous entry before its first page",
    hint: "Back",
  },
  { action: "toggleBlank", keys: ["Period", "B", "CommandOrControl+B"], scope: "system", description: "Blank the shared screen, or show it again", hint: "Blank" },
  { action: "nextItem", keys: ["CommandOrControl+Right", "Shift+Right"], scope: "system", description: "Next item in the run of show", hint: "Next item" },
  { action: "previousItem", keys: ["CommandOrControl+Left", "Shift+Left"], scope: "system", description: "Previous item in the run of show", hint: "Previous item" },
  { action: "presentFromStart", keys: ["F5"], scope: "system", description: "Present the run of show from its start", hint: "Present" },
  { action: "presentFromSelection", keys: ["Shift+F5"], scope: "system", description: "Present the run of show from the selected entry", hint: "Present from here" },
  { action: "blankNow", keys: ["Escape"], scope: "cockpit", description: "Blank the shared screen; it never shows it again", hint: "Blank" },
  // Escape leaves a look rather than blanking: the look was private, so leaving it must not change
  // what the client sees.
  { action: "leaveLookAhead", keys: ["Escape"], scope: "look-ahead", description: "Stop looking ahead and return to what the Stage shows", hint: "Back" },
  { action: "togglePointer", keys: ["P"], scope: "cockpit", description: "Turn the pointer the client sees on or off", hint: "Pointer" },
  // Heard on every screen of the main window, the sign-in screen included.
  { action: "toggleWindowFullscreen", keys: ["F11"], scope: "cockpit", description: "Fill the laptop's screen with this window, or give it back", hint: "Fullscreen" },
  { action: "stagePageForward", keys: ["Right", "PageDown"], scope: "stage", description: "Next page of the deck on the Stage", hint: "Page" },
  { action: "stagePageBack", keys: ["Left", "PageUp"], scope: "stage", description: "Previous page of the deck on the Stage", hint: "Page" },
  { action: "leaveFullscreen", keys: ["Escape"], scope: "stage", description: "Leave fullscreen", hint: "Window" },
  { action: "toggleFullscreen", keys: ["F11"], scope: "stage", description: "Enter or leave fullscreen", hint: "Fullscreen" },
] satisfies KeyBinding[]);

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

// Accelerator key names and what a page's key event calls the same key, lower case. The shell
// reads the same names.
const NAMED_KEYS: readonly (readonly [name: string, pressed: string])[] = [
  ["Right", "arrowright"],
  ["Left", "arrowleft"],
  ["Up", "arrowup"],
  ["Down", "arrowdown"],
  ["PageUp", "pageup"],
  ["PageDown", "pagedown"],
  ["Home", "home"],
  ["End", "end"],
  ["Space", " "],
  ["Backspace", "backspace"],
  ["Escape", "escape"],
  ["Enter", "enter"],
  ["Tab", "tab"],
  ["Period", "."],
];

const FUNCTION_KEY = /^f([1-9]|1[0-9]|2[0-4])$/;
const LETTER_OR_DIGIT = /^[a-z0-9]$/;

function keyNamed(part: string): string | null {
  const named = NAMED_KEYS.find(([name]) => name.toLowerCase() === part);
  if (named) return named[1];
  return FUNCTION_KEY.test(part) || LETTER_OR_DIGIT.test(part) ? part : null;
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

/**
 * The accelerator a key press spells, or null for a press that cannot be one (a modifier on its
 * own, or a key this keymap has no name for).
 */
export function acceleratorOf(press: KeyPress): string | null {
  const pressed = press.key.toLowerCase();
  const named = NAMED_KEYS.find(([, key]) => key === pressed);
  const key = named ? named[0] : FUNCTION_KEY.test(pressed) || LETTER_OR_DIGIT.test(pressed) ? pressed.toUpperCase() : null;
  if (key === null) return null;
  const modifiers = [press.ctrlKey || press.metaKey ? "CommandOrControl" : null, press.altKey ? "Alt" : null, press.shiftKey ? "Shift" : null];
  return [...modifiers.filter((modifier) => modifier !== null), key].join("+");
}

/** The rep's own keys for the actions they changed; an empty list turns an action off. */
export type KeyOverrides = Partial<Record<KeyAction, readonly string[]>>;

/** The Stage's keys stay as they are: nobody adjusts them from the shared window. */
export const isAdjustable = (binding: KeyBinding): boolean => binding.scope !== "stage";

export function keymapWith(overrides: KeyOverrides): KeyBinding[] {
  return KEYMAP.map((binding) => {
    const keys = isAdjustable(binding) ? overrides[binding.action] : undefined;
    return keys ? { ...binding, keys } : binding;
  });
}

/**
 * Keeps of a stored value what this version can use: adjustable actions it knows, with the keys
 * it can read. Anything else is dropped rather than trusted.
 */
export function readKeyOverrides(value: unknown): KeyOverrides {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return {};
  const overrides: KeyOverrides = {};
  for (const binding of KEYMAP.filter(isAdjustable)) {
    const keys: unknown = (value as Record<string, unknown>)[binding.action];
    if (!Array.isArray(keys)) continue;
    overrides[binding.action] = keys.filter((key): key is string => typeof key === "string" && parseAccelerator(key) !== null);
  }
  return overrides;
}

const sameCombo = (a: string, b: string): boolean => {
  const [left, right] = [parseAccelerator(a), parseAccelerator(b)];
  return left !== null && right !== null && JSON.stringify(left) === JSON.stringify(right);
};

/** The binding other than `action` that already answers `accelerator` where `action` is heard, or null. */
export function keyTakenBy(keymap: readonly KeyBinding[], action: KeyAction, accelerator: string): KeyBinding | null {
  const heardBeside = (binding: KeyBinding) => isAdjustable(binding) && binding.action !== action;
  return keymap.find((binding) => heardBeside(binding) && binding.keys.some((key) => sameCombo(key, accelerator))) ?? null;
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
