// In a browser tab shortcuts can only be heard while the tab has focus: they are bound as key
// handlers on the page, for the accelerator forms the application uses.

interface KeyCombo {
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

const NAMED_KEYS: Readonly<Record<string, string>> = {
  right: "arrowright",
  left: "arrowleft",
  up: "arrowup",
  down: "arrowdown",
  space: " ",
};

/** "CommandOrControl+Right" and the like; null for a form this parser does not know. */
export function parseAccelerator(accelerator: string): KeyCombo | null {
  const combo: KeyCombo = { key: "", commandOrControl: false, shift: false, alt: false };
  for (const part of accelerator.split("+").map((p) => p.trim().toLowerCase())) {
    if (part === "commandorcontrol" || part === "cmdorctrl") combo.commandOrControl = true;
    else if (part === "shift") combo.shift = true;
    else if (part === "alt") combo.alt = true;
    else if (combo.key === "" && (Object.hasOwn(NAMED_KEYS, part) || part.length === 1)) combo.key = NAMED_KEYS[part] ?? part;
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
