import type { DeckPosition } from "./deck.ts";
import { turnedPage } from "./deck.ts";

export interface PresenterKeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  repeat: boolean;
}

export interface PresenterKeyContext {
  deck: DeckPosition;
  blank: boolean;
  /** A player linked from a deck is open and owns the navigation keys. */
  playerOpen: boolean;
}

export type PresenterCommand =
  | { type: "next" }
  | { type: "previous" }
  | { type: "page"; page: number }
  | { type: "blank"; blank: boolean };

export interface KeyDecision {
  command: PresenterCommand | null;
  suppressDefault: boolean;
}

const NOTHING: KeyDecision = { command: null, suppressDefault: false };

const act = (command: PresenterCommand | null, suppressDefault = false): KeyDecision => ({ command, suppressDefault });

function ownedByPlayer(key: string): boolean {
  return key === "Escape" || key === "PageUp" || key === "PageDown" || key.startsWith("Arrow");
}

/**
 * An arrow turns the deck first and leaves the item only on a fresh press past its end, so a
 * held key pages to the last page and stops there.
 */
function arrow(press: PresenterKeyPress, context: PresenterKeyContext, delta: 1 | -1): KeyDecision {
  const move: PresenterCommand = delta > 0 ? { type: "next" } : { type: "previous" };
  // Ctrl/Cmd+arrow is the system-wide key. Where the desktop delivers it as one (an X11 grab, the
  // shortcuts portal) this window never sees it, and a browser tab's own binding marks it handled;
  // where the desktop keeps keys to the window in front, this is the only place it works.
  if (press.ctrlKey || press.metaKey) return press.repeat ? NOTHING : act(move);
  if (press.shiftKey) return act(move);
  const page = turnedPage(context.deck, delta);
  if (page !== null) return act({ type: "page", page });
  return press.repeat ? NOTHING : act(move);
}

/** What a key pressed in the presenter window does. */
export function decideKey(press: PresenterKeyPress, context: PresenterKeyContext): KeyDecision {
  if (context.playerOpen && ownedByPlayer(press.key)) return NOTHING;
  switch (press.key) {
    case "ArrowRight":
      return arrow(press, context, 1);
    case "ArrowLeft":
      return arrow(press, context, -1);
    case "PageDown": {
      const page = turnedPage(context.deck, 1);
      return act(page === null ? null : { type: "page", page }, true);
    }
    case "PageUp": {
      const page = turnedPage(context.deck, -1);
      return act(page === null ? null : { type: "page", page }, true);
    }
    case "b":
    case "B":
      // A held Ctrl+B would otherwise flicker the client's screen between blank and shown.
      if (!(press.ctrlKey || press.metaKey) || press.repeat) return NOTHING;
      return act({ type: "blank", blank: !context.blank });
    case "Escape":
      // Escape only ever hides: a panicked double press must not bring the item back.
      return act({ type: "blank", blank: true });
    default:
      return NOTHING;
  }
}
