import { keymapWith } from "@orvane/shared";
import { describe, expect, it } from "vitest";
import type { PresenterKeyContext, PresenterKeyPress } from "./keys.ts";
import { decideKey } from "./keys.ts";

const press = (key: string, held: Partial<Omit<PresenterKeyPress, "key">> = {}): PresenterKeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  repeat: false,
  ...held,
});

const deckAt = (page: number, pageCount: number, extra: Partial<PresenterKeyContext> = {}): PresenterKeyContext => ({
  deck: { isDeck: true, page, pageCount },
  blank: false,
  playerOpen: false,
  lookingAhead: false,
  ...extra,
});

const video: PresenterKeyContext = { deck: { isDeck: false, page: 1, pageCount: 0 }, blank: false, playerOpen: false, lookingAhead: false };

const defaults = keymapWith({});

describe("decideKey", () => {
  it.each([
    ["→ inside a deck turns a page", press("ArrowRight"), deckAt(2, 5), { type: "page", page: 3 }],
    ["← inside a deck turns back", press("ArrowLeft"), deckAt(2, 5), { type: "page", page: 1 }],
    ["→ on the last page, fresh, moves on", press("ArrowRight"), deckAt(5, 5), { type: "next" }],
    ["→ on the last page, held, stops there", press("ArrowRight", { repeat: true }), deckAt(5, 5), null],
    ["← on page 1, fresh, goes back", press("ArrowLeft"), deckAt(1, 5), { type: "previous" }],
    ["← on page 1, held, stops there", press("ArrowLeft", { repeat: true }), deckAt(1, 5), null],
    ["→ on an uncounted deck always turns", press("ArrowRight", { repeat: true }), deckAt(9, 0), { type: "page", page: 10 }],
    ["← on page 1 of an uncounted deck stays on the item", press("ArrowLeft"), deckAt(1, 0), { type: "page", page: 1 }],
    ["→ on a video moves on", press("ArrowRight"), video, { type: "next" }],
    ["→ held on a video does nothing", press("ArrowRight", { repeat: true }), video, null],
    ["Page Down turns a page", press("PageDown"), deckAt(4, 5), { type: "page", page: 5 }],
    ["Page Down on the last page moves on", press("PageDown"), deckAt(5, 5), { type: "next" }],
    ["Page Up on page 1 goes back", press("PageUp"), deckAt(1, 5), { type: "previous" }],
    ["Space turns a page", press(" "), deckAt(1, 5), { type: "page", page: 2 }],
    ["Backspace on a picture goes back", press("Backspace"), video, { type: "previous" }],
    ["Page Up on page 1 of an uncounted deck asks for page 1", press("PageUp"), deckAt(1, 0), { type: "page", page: 1 }],
    ["Shift+→ leaves the deck without turning", press("ArrowRight", { shiftKey: true }), deckAt(1, 5), { type: "next" }],
    ["Shift+← leaves the deck without turning", press("ArrowLeft", { shiftKey: true }), deckAt(3, 5), { type: "previous" }],
    // Reaches the page only where the system-wide grab did not take it, and then is answered here.
    ["Ctrl+→ moves on without turning", press("ArrowRight", { ctrlKey: true }), deckAt(1, 5), { type: "next" }],
    ["Cmd+← goes back", press("ArrowLeft", { metaKey: true }), video, { type: "previous" }],
    ["Alt+→ is nobody's", press("ArrowRight", { altKey: true }), deckAt(1, 5), null],
    ["a held Ctrl+→ moves once", press("ArrowRight", { ctrlKey: true, repeat: true }), video, null],
    ["Escape blanks", press("Escape"), video, { type: "blank", blank: true }],
    ["Escape while blank stays blank", press("Escape"), { ...video, blank: true }, { type: "blank", blank: true }],
    ["Escape while looking ahead returns and leaves the Stage alone", press("Escape"), { ...video, lookingAhead: true }, { type: "leave-look-ahead" }],
    ["P turns the pointer on or off", press("p"), video, { type: "toggle-pointer" }],
    ["a held P does not flicker the pointer", press("p", { repeat: true }), video, null],
    ["Ctrl+B blanks", press("b", { ctrlKey: true }), video, { type: "blank", blank: true }],
    [". blanks", press("."), video, { type: "blank", blank: true }],
    ["B while blank shows the screen again", press("b"), { ...video, blank: true }, { type: "blank", blank: false }],
    ["a held . does not flicker", press(".", { repeat: true }), video, null],
    ["F5 presents from the start", press("F5"), video, { type: "present", from: "start" }],
    ["Shift+F5 presents from the selected entry", press("F5", { shiftKey: true }), video, { type: "present", from: "selection" }],
    ["an open link player owns →", press("ArrowRight"), deckAt(2, 5, { playerOpen: true }), null],
    ["an open link player owns Space", press(" "), deckAt(2, 5, { playerOpen: true }), null],
    ["an open link player owns Escape", press("Escape"), deckAt(2, 5, { playerOpen: true }), null],
    ["an open link player leaves Ctrl+B alone", press("b", { ctrlKey: true }), deckAt(2, 5, { playerOpen: true }), { type: "blank", blank: true }],
  ])("%s", (_case, key, context, command) => {
    expect(decideKey(key, context, defaults).command).toEqual(command);
  });

  it.each([
    ["a key moved to another action", { toggleBlank: ["X"] }, press("x"), { type: "blank", blank: true }],
    ["the key it was moved from", { toggleBlank: ["X"] }, press("b"), null],
    ["an action turned off", { stepForward: [] }, press("PageDown"), null],
  ])("follows the rep's keymap: %s", (_case, overrides, key, command) => {
    expect(decideKey(key, video, keymapWith(overrides)).command).toEqual(command);
  });

  it.each([
    ["PageDown", deckAt(5, 5), true],
    [" ", deckAt(1, 5), true],
    ["Backspace", video, true],
    ["q", video, false],
  ])("keeps the browser from scrolling or going back for %j, and leaves other keys alone", (key, context, suppressed) => {
    expect(decideKey(press(key), context, defaults).suppressDefault).toBe(suppressed);
  });
});
