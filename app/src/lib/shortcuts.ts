import type { ShortcutBinding } from "../platform/types.ts";

export interface Shortcut extends ShortcutBinding {
  description: string;
}

/**
 * The only system-wide keys: what a rep reaches for with a client watching (make it stop, move
 * forward, move back). Declared once so the native registration, key handlers and help text agree;
 * everything else is a visible control in the cockpit.
 */
export const SHORTCUTS: readonly Shortcut[] = Object.freeze([
  { action: "blankScreen", accelerator: "CommandOrControl+B", description: "Blank the shared screen instantly" },
  { action: "nextItem", accelerator: "CommandOrControl+Right", description: "Next item in the run of show" },
  { action: "previousItem", accelerator: "CommandOrControl+Left", description: "Previous item in the run of show" },
] satisfies Shortcut[]);

