import { useLayoutEffect, useRef, type RefObject } from "react";

const FOCUSABLE = [
  "button:not(:disabled)",
  "a[href]",
  "input:not(:disabled)",
  "select:not(:disabled)",
  "textarea:not(:disabled)",
  '[tabindex]:not([tabindex="-1"])',
].join(", ");

function tabStopsOf(panel: HTMLElement): HTMLElement[] {
  return [...panel.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((element) => element.getClientRects().length > 0);
}

/** Where the focus goes when what opened a dialog is gone: the main area, which takes it without being a tab stop. */
function fallbackTarget(): HTMLElement | null {
  return document.querySelector<HTMLElement>("main[tabindex]");
}

/**
 * Keeps the keyboard inside a modal dialog while it is open: Tab and Shift+Tab go round its own
 * controls, and focus that lands outside (a click on the page behind) is brought back. When the
 * dialog goes away, the focus goes back to what opened it, so the keyboard user carries on where
 * they were rather than at the top of the page.
 */
export function useDialogFocus(panel: RefObject<HTMLElement | null>): void {
  // Read while the dialog is first drawn, before any of its fields takes the focus.
  const opener = useRef<Element | null>(null);
  if (opener.current === null) opener.current = document.activeElement;

  useLayoutEffect(() => {
    function onKey(event: KeyboardEvent) {
      const element = panel.current;
      if (event.key !== "Tab" || !element) return;
      const stops = tabStopsOf(element);
      if (stops.length === 0) {
        event.preventDefault();
        return;
      }
      const first = stops[0]!;
      const last = stops[stops.length - 1]!;
      const active = document.activeElement;
      const inside = active instanceof Node && element.contains(active);
      if (event.shiftKey && (!inside || active === first || active === element)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (!inside || active === last)) {
        event.preventDefault();
        first.focus();
      }
    }
    function onFocusIn(event: FocusEvent) {
      const element = panel.current;
      if (element && event.target instanceof Node && !element.contains(event.target)) {
        (tabStopsOf(element)[0] ?? element).focus();
      }
    }
    document.addEventListener("keydown", onKey);
    document.addEventListener("focusin", onFocusIn);
    const returnTo = opener.current;
    return () => {
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("focusin", onFocusIn);
      const target = returnTo instanceof HTMLElement && returnTo.isConnected && returnTo !== document.body ? returnTo : fallbackTarget();
      target?.focus({ preventScroll: true });
    };
  }, [panel]);
}
