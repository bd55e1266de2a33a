import { actionForPress, bindingsIn, type KeyAction, type KeyBinding, type KeyPress } from "@orvane/shared";
import type { DeckPosition } from "./deck.ts";
import { turnedPage } from "./deck.ts";

export interface PresenterKeyPress extends KeyPress {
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

// The linked player's own keys: it answers them itself while it is open.
function ownedByPlayer(key: string): boolean {
  return key === "Escape" || key === "PageUp" || key === "PageDown" || key.startsWith("Arrow");
}

/**
 * A step turns the deck first and leaves the item only on a fresh press past its end, so a held
 * key pages to the last page and stops there.
 */
function step(press: PresenterKeyPress, context: PresenterKeyContext, delta: 1 | -1): KeyDecision {
  const page = turnedPage(context.deck, delta);
  if (page !== null) return act({ type: "page", page });
  if (press.repeat) return NOTHING;
  return act(delta > 0 ? { type: "next" } : { type: "previous" });
}

/** A page key only ever pages, and the window must not scroll the deck a second time. */
function page(context: PresenterKeyContext, delta: 1 | -1): KeyDecision {
  const turned = turnedPage(context.deck, delta);
  return act(turned === null ? null : { type: "page", page: turned }, true);
}

function decideAction(action: KeyAction, press: PresenterKeyPress, context: PresenterKeyContext): KeyDecision {
  switch (action) {
    case "stepForward":
      return step(press, context, 1);
    case "stepBack":
      return step(press, context, -1);
    case "pageForward":
      return page(context, 1);
    case "pageBack":
      return page(context, -1);
    case "nextItem":
    case "skipForward":
      return act({ type: "next" });
    case "previousItem":
    case "skipBack":
      return act({ type: "previous" });
    case "blankScreen":
      // A held key would otherwise flicker the client's screen between blank and shown.
      return press.repeat ? NOTHING : act({ type: "blank", blank: !context.blank });
    case "blankNow":
      // Only ever hides: a panicked double press must not bring the item back.
      return act({ type: "blank", blank: true });
    default:
      return NOTHING;
  }
}

// The main window hears its own keys and the system-wide ones that reach it as page keys.
const MAIN_WINDOW_KEYS: readonly KeyBinding[] = [...bindingsIn("cockpit"), ...bindingsIn("system")];

/** What a key pressed in the presenter window does. */
export function decideKey(press: PresenterKeyPress, context: PresenterKeyContext): KeyDecision {
  if (context.playerOpen && ownedByPlayer(press.key)) return NOTHING;
  const action = actionForPress(MAIN_WINDOW_KEYS, press);
  return action === null ? NOTHING : decideAction(action, press, context);
}
