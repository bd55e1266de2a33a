import { useEffect } from "react";

/** Escape pressed anywhere in the window runs `onEscape`: every dialog of the app closes on it. */
export function useEscapeKey(onEscape: () => void): void {
  useEffect(() => {
    function onKey(event: KeyboardEvent) {
      if (event.key === "Escape") onEscape();
    }
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onEscape]);
}
