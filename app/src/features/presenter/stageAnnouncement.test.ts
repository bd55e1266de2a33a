import { describe, expect, it } from "vitest";
import { item } from "../../state/testing/fixtures.ts";
import { stageAnnouncement, type StageAnnouncementInput } from "./stageAnnouncement.ts";

const film = item({ id: "film", title: "Harbour film", kind: "video" });
const deck = item({ id: "deck", title: "Credentials", kind: "deck" });
const still = item({ id: "still", title: "Atrium still", kind: "image" });
const base: StageAnnouncementInput = { current: film, blank: false, deckPage: 1, deckPageCount: 0, next: null };

describe("what the cockpit says about the Stage", () => {
  it.each<[string, Partial<StageAnnouncementInput>, string]>([
    ["an entry with another after it", { next: deck }, "On the Stage: “Harbour film”. Up next: “Credentials”."],
    ["the last entry", {}, "On the Stage: “Harbour film”. It is the last in the run of show."],
    ["a deck whose length is known", { current: deck, deckPage: 3, deckPageCount: 12, next: still }, "On the Stage: “Credentials”, page 3 of 12. Up next: “Atrium still”."],
    ["a deck not yet counted", { current: deck, deckPage: 2 }, "On the Stage: “Credentials”, page 2. It is the last in the run of show."],
    ["a blanked Stage", { blank: true, next: deck }, "The Stage is blank; “Harbour film” comes back when you resume."],
    ["nothing current", { current: null, next: deck }, "Nothing is on the Stage."],
  ])("names %s", (_case, change, sentence) => {
    expect(stageAnnouncement({ ...base, ...change })).toBe(sentence);
  });
});
