import { createContext, useContext } from "react";

/**
 * True inside the window shared into the meeting. What the rep may point at there (page
 * chevrons, link areas, video buttons) stays clickable but is kept out of the accessibility tree
 * and the tab order: a screen reader belongs to the cockpit, and the shared window exposes
 * nothing but its content.
 */
export const SharedWindowContext = createContext(false);

/** Attributes for a piece of chrome: none in the cockpit, hidden and unfocusable on the shared window. */
export function useChromeAttributes(): { "aria-hidden"?: true; tabIndex?: -1 } {
  return useContext(SharedWindowContext) ? { "aria-hidden": true, tabIndex: -1 } : {};
}

export function useInSharedWindow(): boolean {
  return useContext(SharedWindowContext);
}
