import { actionForPress } from "@orvane/shared";
import { useEffect } from "react";
import { selectKeymap } from "../../state/selectors/keymap.ts";
import { usePresenterStore } from "../../state/store/react.ts";

export function isTextField(target: EventTarget | null): boolean {
  return target instanceof HTMLTextAreaElement || target instanceof HTMLInputElement;
}

/**
 * The library's way into a presentation from the keyboard or a clicker: the keys that present
 * the run of show, from its start or from the selected entry. While presenting, the cockpit hears
 * them with the rest.
 */
export function usePresentKeys(enabled: boolean): void {
  const store = usePresenterStore();
  useEffect(() => {
    if (!enabled) return;
    function onKey(event: KeyboardEvent) {
      if (event.defaultPrevented || event.repeat || isTextField(event.target)) return;
      const presentKeys = selectKeymap(store.state).filter(({ action }) => action === "presentFromStart" || action === "presentFromSelection");
      const action = actionForPress(presentKeys, event);
      if (action === null) return;
      event.preventDefault();
      void store.presentRunOfShow(action === "presentFromStart" ? "start" : "selection");
    }
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [store, enabled]);
}
