import { describe, expect, it } from "vitest";
import type { PresenterKeyContext, PresenterKeyPress } from "./keys.ts";
import { decideKey } from "./keys.ts";

const press = (key: string, held: Partial<Omit<PresenterKeyPress, "key">> = {}): PresenterKeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  repeat: false,
  ...held,
});

const deckAt = (page: number, pageCount: number, extra: Partial<PresenterKeyContext> = {}): PresenterKeyContext => ({
  deck: { isDeck: true, page, pageCount },
  blank: false,
  playerOpen: false,
  ...extra,
});

const video: PresenterKeyContext = { deck: { isDeck: false, page: 1, pageCount: 0 }, blank: false, playerOpen: false };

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
    ["Shift+→ leaves the deck without turning", press("ArrowRight", { shiftKey: true }), deckAt(1, 5), { type: "next" }],
    ["Shift+← leaves the deck without turning", press("ArrowLeft", { shiftKey: true }), deckAt(3, 5), { type: "previous" }],
    ["Ctrl+→ moves on past the deck's pages, as the system-wide key does", press("ArrowRight", { ctrlKey: true }), deckAt(1, 5), { type: "next" }],
    ["Cmd+← moves back", press("ArrowLeft", { metaKey: true }), video, { type: "previous" }],
    ["a held Ctrl+→ moves once", press("ArrowRight", { ctrlKey: true, repeat: true }), video, null],
    ["Page Down turns a page", press("PageDown"), deckAt(4, 5), { type: "page", page: 5 }],
    ["Page Down at the end never leaves the item", press("PageDown"), deckAt(5, 5), null],
    ["Page Up on page 1 never leaves the item", press("PageUp"), deckAt(1, 5), null],
    ["Page Up on page 1 of an uncounted deck asks for page 1", press("PageUp"), deckAt(1, 0), { type: "page", page: 1 }],
    ["Page Down on a video does nothing", press("PageDown"), video, null],
    ["Escape blanks", press("Escape"), video, { type: "blank", blank: true }],
    ["Escape while blank stays blank", press("Escape"), { ...video, blank: true }, { type: "blank", blank: true }],
    ["Ctrl+B blanks", press("b", { ctrlKey: true }), video, { type: "blank", blank: true }],
    ["Cmd+Shift+B while blank resumes", press("B", { metaKey: true, shiftKey: true }), { ...video, blank: true }, { type: "blank", blank: false }],
    ["a held Ctrl+B does not flicker", press("b", { ctrlKey: true, repeat: true }), video, null],
    ["b alone does nothing", press("b"), video, null],
    ["an open link player owns →", press("ArrowRight"), deckAt(2, 5, { playerOpen: true }), null],
    ["an open link player owns Escape", press("Escape"), deckAt(2, 5, { playerOpen: true }), null],
    ["an open link player leaves Ctrl+B alone", press("b", { ctrlKey: true }), deckAt(2, 5, { playerOpen: true }), { type: "blank", blank: true }],
  ])("%s", (_case, key, context, command) => {
    expect(decideKey(key, context).command).toEqual(command);
  });

  it.each([
    ["PageDown", deckAt(5, 5), true],
    ["PageUp", video, true],
    ["ArrowRight", deckAt(1, 5), false],
  ])("suppresses the browser's own scroll for %s only", (key, context, suppressed) => {
    expect(decideKey(press(key), context).suppressDefault).toBe(suppressed);
  });
});
