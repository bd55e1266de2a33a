import { keymapWith, type KeyBinding, type KeyOverrides } from "@orvane/shared";
import type { AppState } from "../state.ts";

// Keyed on the overrides object, which the reducer replaces only when the rep changes a key, so
// every reader between two changes gets the same keymap.
const built = new WeakMap<KeyOverrides, KeyBinding[]>();

/** The keymap with the rep's own keys in place of the ones they changed. */
export function selectKeymap(state: AppState): KeyBinding[] {
  let keymap = built.get(state.keyOverrides);
  if (!keymap) {
    keymap = keymapWith(state.keyOverrides);
    built.set(state.keyOverrides, keymap);
  }
  return keymap;
}
