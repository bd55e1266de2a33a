import { actionForPress, bindingsIn, type KeyAction, type KeyBinding, type KeyPress } from "@orvane/shared";
import type { DeckPosition } from "../../lib/deck/turns.ts";
import { turnedPage } from "../../lib/deck/turns.ts";

export interface PresenterKeyPress extends KeyPress {
  repeat: boolean;
}

export interface PresenterKeyContext {
  deck: DeckPosition;
  blank: boolean;
  /** A player linked from a deck is open and owns the navigation keys. */
  playerOpen: boolean;
  /** The rep is looking at an entry or a page privately, and Escape brings them back. */
  lookingAhead: boolean;
}

export type PresenterCommand =
  | { type: "next" }
  | { type: "previous" }
  | { type: "page"; page: number }
  | { type: "blank"; blank: boolean }
  | { type: "present"; from: "start" | "selection" }
  | { type: "leave-look-ahead" }
  | { type: "toggle-pointer" };

export interface KeyDecision {
  command: PresenterCommand | null;
  suppressDefault: boolean;
}

const NOTHING: KeyDecision = { command: null, suppressDefault: false };

// The linked player's own keys: it answers them itself while it is open.
function ownedByPlayer(key: string): boolean {
  return key === "Escape" || key === "PageUp" || key === "PageDown" || key === " " || key.startsWith("Arrow");
}

/**
 * A step turns the deck first and leaves the item only on a fresh press past its end, so a held
 * key pages to the last page and stops there.
 */
function step(press: PresenterKeyPress, context: PresenterKeyContext, delta: 1 | -1): PresenterCommand | null {
  const page = turnedPage(context.deck, delta);
  if (page !== null) return { type: "page", page };
  if (press.repeat) return null;
  return delta > 0 ? { type: "next" } : { type: "previous" };
}

function commandFor(action: KeyAction, press: PresenterKeyPress, context: PresenterKeyContext): PresenterCommand | null {
  switch (action) {
    case "stepForward":
      return step(press, context, 1);
    case "stepBack":
      return step(press, context, -1);
    // A held system-wide key is one press where the desktop delivers it (an X11 grab, the
    // shortcuts portal), so where it reaches only this window it moves once too.
    case "nextItem":
      return press.repeat ? null : { type: "next" };
    case "previousItem":
      return press.repeat ? null : { type: "previous" };
    case "toggleBlank":
      // A held key would otherwise flicker the client's screen between blank and shown.
      return press.repeat ? null : { type: "blank", blank: !context.blank };
    case "blankNow":
      // Only ever hides: a panicked double press must not bring the item back.
      return { type: "blank", blank: true };
    case "presentFromStart":
      return press.repeat ? null : { type: "present", from: "start" };
    case "presentFromSelection":
      return press.repeat ? null : { type: "present", from: "selection" };
    case "leaveLookAhead":
      return { type: "leave-look-ahead" };
    case "togglePointer":
      return press.repeat ? null : { type: "toggle-pointer" };
    default:
      return null;
  }
}

// The main window hears its own keys and the system-wide ones that reach it as page keys, and
// while the rep looks ahead, the look's own keys before them.
function heardHere(keymap: readonly KeyBinding[], lookingAhead: boolean): KeyBinding[] {
  const heard = keymap.filter((binding) => binding.scope === "cockpit" || binding.scope === "system");
  return lookingAhead ? [...bindingsIn("look-ahead", keymap), ...heard] : heard;
}

/**
 * What a key pressed in the presenter window does, by the rep's keymap. A key that acts keeps
 * the browser from acting on it too: Space and the page keys would scroll, Backspace go back.
 */
export function decideKey(press: PresenterKeyPress, context: PresenterKeyContext, keymap: readonly KeyBinding[]): KeyDecision {
  if (context.playerOpen && ownedByPlayer(press.key)) return NOTHING;
  const action = actionForPress(heardHere(keymap, context.lookingAhead), press);
  if (action === null) return NOTHING;
  return { command: commandFor(action, press, context), suppressDefault: true };
}
