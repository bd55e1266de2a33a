import { zItemTags, type PurgeResult } from "@orvane/shared";
import { describe, expect, it } from "vitest";
import type { StudioItemDetail } from "../../../state/store/studio.ts";
import { editorReducer, openedEditor, type EditorEvent, type EditorPhase, type EditorState } from "./editorMachine.ts";

const masterFile = new File(["x"], "fixed.mp4", { type: "video/mp4" });

function item(overrides: Partial<StudioItemDetail> = {}): StudioItemDetail {
  return {
    id: "itm_1",
    title: "Harbour Lights",
    kind: "video",
    summary: "Night shoot",
    clientName: null,
    status: "draft",
    tags: zItemTags.parse({ facets: { sectors: ["sports"] }, signals: { crowdPleaser: 4 } }),
    currentVersion: null,
    updatedAt: "2026-01-01T00:00:00.000Z",
    coverUrl: null,
    ...overrides,
  };
}

/** A session in `phase` over the item, with whatever else the case is about. */
const at = (phase: EditorPhase, extra: Partial<EditorState> = {}): EditorState => ({
  ...openedEditor(),
  phase,
  detail: phase === "loading" ? null : item(),
  ...extra,
});

const purge: PurgeResult = { id: "itm_1", title: "Harbour Lights", versions: 1, files: 2, filesLeft: 0, viewings: 0, devices: 0 };
const progress = { phase: "sending" as const, percent: 40, loaded: 4, total: 10 };
const typedTitle: EditorEvent = { type: "edited", edit: { field: "title", title: "Harbour Nights" } };

describe("editor transitions", () => {
  it.each<{ name: string; from: EditorState; event: EditorEvent; to: Partial<EditorState> }>([
    { name: "the first reading opens the item", from: at("loading"), event: { type: "read", item: item() }, to: { phase: "editing", detail: item() } },
    { name: "an unreadable item stays loading with the sentence", from: at("loading"), event: { type: "read-failed", error: "Gone" }, to: { phase: "loading", error: "Gone" } },
    { name: "typing marks the item changed", from: at("editing"), event: typedTitle, to: { dirty: true, detail: item({ title: "Harbour Nights" }) } },
    { name: "typing goes on while a file goes up", from: at("uploading"), event: typedTitle, to: { phase: "uploading", dirty: true, detail: item({ title: "Harbour Nights" }) } },
    { name: "an emptied summary is no summary", from: at("editing"), event: { type: "edited", edit: { field: "summary", summary: "" } }, to: { dirty: true, detail: item({ summary: null }) } },
    {
      name: "a facet pressed twice is off again",
      from: at("editing", { detail: item() }),
      event: { type: "edited", edit: { field: "facet", facet: "sectors", value: "sports" } },
      to: { dirty: true, detail: item({ tags: zItemTags.parse({ facets: { sectors: [] }, signals: { crowdPleaser: 4 } }) }) },
    },
    { name: "a save goes to the server", from: at("editing"), event: { type: "save-started" }, to: { phase: "working" } },
    { name: "a removal clears the last sentence", from: at("editing", { error: "Old" }), event: { type: "archive-started" }, to: { phase: "working", error: null } },
    { name: "a failed call keeps the edits", from: at("working", { dirty: true }), event: { type: "work-failed", error: "Could not save" }, to: { phase: "editing", dirty: true, error: "Could not save" } },
    {
      name: "a save takes the item as the server now has it",
      from: at("working", { dirty: true, detail: item({ title: "Typed" }) }),
      event: { type: "saved", reread: { item: item({ status: "published" }) }, notice: "Saved." },
      to: { phase: "editing", dirty: false, detail: item({ status: "published" }), notice: { text: "Saved.", failed: false } },
    },
    {
      name: "a save whose rereading fails says both",
      from: at("working"),
      event: { type: "saved", reread: { error: "Could not load that item" }, notice: "Saved." },
      to: { phase: "editing", error: "Could not load that item", notice: { text: "Saved.", failed: false } },
    },
    {
      name: "a removal closes its confirmation",
      from: at("working", { confirming: "archive" }),
      event: { type: "archived", reread: { item: item({ status: "archived" }) }, notice: "Removed." },
      to: { phase: "editing", confirming: "nothing", detail: item({ status: "archived" }), notice: { text: "Removed.", failed: false } },
    },
    { name: "a deletion ends the session", from: at("working"), event: { type: "purged", result: purge }, to: { phase: "purged", purged: purge } },
    {
      name: "a new version keeps what was typed and empties the changelog",
      from: at("working", { dirty: true, detail: item({ title: "Typed" }), changelog: "Recut" }),
      event: { type: "version-opened", reread: { item: item({ status: "published" }) }, notice: "Version 2 opened." },
      to: {
        phase: "editing",
        dirty: true,
        changelog: "",
        detail: item({ title: "Typed", status: "published" }),
        notice: { text: "Version 2 opened.", failed: false },
      },
    },
    {
      name: "an upload starts from nothing read and clears the last notice",
      from: at("editing", { notice: { text: "Saved.", failed: false } }),
      event: { type: "upload-started", total: 10 },
      to: { phase: "uploading", notice: null, upload: { phase: "reading", percent: 0, loaded: 0, total: 10 } },
    },
    { name: "an upload reports its progress", from: at("uploading"), event: { type: "upload-progressed", progress }, to: { upload: progress } },
    {
      name: "an upload takes the kind the server decided, keeping the edits",
      from: at("uploading", { dirty: true, detail: item({ title: "Typed" }), upload: progress }),
      event: { type: "uploaded", reread: { item: item({ kind: "deck" }) }, notice: "A deck." },
      to: { phase: "editing", upload: null, dirty: true, detail: item({ kind: "deck", title: "Typed" }), notice: { text: "A deck.", failed: false } },
    },
    {
      name: "a refused upload is the notice, in the warning colour",
      from: at("uploading", { upload: progress }),
      event: { type: "upload-failed", error: "Storage rejected the upload" },
      to: { phase: "editing", upload: null, notice: { text: "Storage rejected the upload", failed: true } },
    },
    { name: "asking to delete empties the typed title", from: at("editing", { purgeText: "Harb" }), event: { type: "purge-asked" }, to: { confirming: "purge", purgeText: "" } },
    { name: "asking to remove closes the deletion", from: at("editing", { confirming: "purge" }), event: { type: "archive-asked" }, to: { confirming: "archive" } },
    { name: "dismissing a confirmation forgets what was typed", from: at("editing", { confirming: "purge", purgeText: "H" }), event: { type: "confirmation-dismissed" }, to: { confirming: "nothing", purgeText: "" } },
    { name: "a file for the master reps have waits for a yes", from: at("editing"), event: { type: "replace-asked", file: masterFile }, to: { confirming: "replace", replacement: masterFile } },
    {
      name: "the yes starts the upload and closes the question",
      from: at("editing", { confirming: "replace", replacement: masterFile }),
      event: { type: "upload-started", total: 10 },
      to: { phase: "uploading", confirming: "nothing", replacement: null, notice: null, upload: { phase: "reading", percent: 0, loaded: 0, total: 10 } },
    },
    { name: "a no forgets the file", from: at("editing", { confirming: "replace", replacement: masterFile }), event: { type: "confirmation-dismissed" }, to: { confirming: "nothing", replacement: null } },
    { name: "another item opens from nothing", from: at("editing", { dirty: true, notice: { text: "Saved.", failed: false } }), event: { type: "opened" }, to: openedEditor() },
  ])("$name", ({ from, event, to }) => {
    expect(editorReducer(from, event)).toEqual({ ...from, ...to });
  });

  it.each<{ name: string; from: EditorState; event: EditorEvent }>([
    { name: "a late first reading after the item opened", from: at("editing"), event: { type: "read", item: item({ title: "Late" }) } },
    { name: "typing before the item is read", from: at("loading"), event: typedTitle },
    { name: "a second save while one is with the server", from: at("working"), event: { type: "save-started" } },
    { name: "a deletion while a file goes up", from: at("uploading"), event: { type: "purge-started" } },
    { name: "an upload while a save is with the server", from: at("working"), event: { type: "upload-started", total: 1 } },
    { name: "progress after the upload ended", from: at("editing"), event: { type: "upload-progressed", progress } },
    { name: "a save's answer when nothing was sent", from: at("editing"), event: { type: "saved", reread: { item: item() }, notice: "Saved." } },
    { name: "typing a title to delete with no confirmation open", from: at("editing"), event: { type: "purge-typed", text: "H" } },
    { name: "anything once the item is deleted", from: at("purged", { purged: purge }), event: typedTitle },
  ])("ignores $name", ({ from, event }) => {
    expect(editorReducer(from, event)).toBe(from);
  });
});
