import { keymapWith, type KeyBinding } from "@orvane/shared";
import type { AppState } from "../state.ts";

// Memoised on the overrides object, which the reducer replaces only when the rep changes a key.
let lastOverrides: AppState["keyOverrides"] | null = null;
let lastKeymap: KeyBinding[] = [];

/** The keymap with the rep's own keys in place of the ones they changed. */
export function selectKeymap(state: AppState): KeyBinding[] {
  if (state.keyOverrides !== lastOverrides) {
    lastOverrides = state.keyOverrides;
    lastKeymap = keymapWith(state.keyOverrides);
  }
  return lastKeymap;
}
