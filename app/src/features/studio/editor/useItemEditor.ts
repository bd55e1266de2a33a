import type { FacetKey, ItemStatus } from "@orvane/shared";
import { useCallback, useEffect, useReducer, useRef } from "react";
import { messageOf } from "../../../state/store/core.ts";
import { usePresenterStore } from "../../../state/store/react.ts";
import type { StudioItemDetail } from "../../../state/store/studio.ts";
import {
  editorReducer,
  openedEditor,
  type EditableCue,
  type EditableScore,
  type EditorEvent,
  type Reread,
} from "./editorMachine.ts";
import { uploadNotice } from "./wording.ts";

export type { EditableCue, EditableScore, Notice } from "./editorMachine.ts";

export const MIN_CHANGELOG_LENGTH = 3;

const SAVED = "Saved. Reps pick this up on their next sync.";
const ARCHIVED =
  "Removed from the catalogue. Reps stop seeing it on their next sync. Nothing was deleted — the files and the watch history are kept.";
const UNREADABLE = "Could not load that item";

/** The titles match as typed, surrounding spaces aside; letter case counts. */
export function purgeConfirmed(typed: string, title: string): boolean {
  return typed.trim() === title.trim();
}

export function changelogAccepted(changelog: string): boolean {
  return changelog.trim().length >= MIN_CHANGELOG_LENGTH;
}

/** What the server reported as playable, or else what the current version holds. */
export function playableCount(detail: StudioItemDetail): number {
  return detail.playableArtifacts ?? detail.currentVersion?.artifacts.length ?? 0;
}

/** Uploads go into an opened version while reps keep the current one. */
export function uploadTarget(detail: StudioItemDetail) {
  return detail.openVersion ?? detail.currentVersion;
}

/** Publishing hands reps the opened version when there is one, so that is the one that must play. */
export function publishable(detail: StudioItemDetail): boolean {
  return detail.openVersion ? detail.openVersion.playableArtifacts > 0 : playableCount(detail) > 0;
}

/** A file chosen for the version reps have now replaces the master every laptop already holds. */
export function replacesLiveMaster(detail: StudioItemDetail): boolean {
  return !detail.openVersion && detail.status === "published" && playableCount(detail) > 0;
}

/**
 * One item's editing session: the editor's state machine, driven by the calls it makes. Each
 * change to the catalogue asks the store to refresh without waiting, so this laptop's library
 * follows like any rep's.
 */
export function useItemEditor(itemId: string) {
  const store = usePresenterStore();
  const { studio } = store;
  const [state, send] = useReducer(editorReducer, undefined, openedEditor);
  // An answer for an item the editor has since moved away from must not land on the new one.
  const session = useRef({ opened: 0 });
  const sendFor = useCallback((opened: number) => (event: EditorEvent) => {
    if (session.current.opened === opened) send(event);
  }, []);

  const reread = useCallback(
    async (id: string): Promise<Reread> => {
      try {
        return { item: await studio.readItem(id) };
      } catch (failure) {
        return { error: messageOf(failure, UNREADABLE) };
      }
    },
    [studio],
  );

  useEffect(() => {
    const opened = session.current.opened + 1;
    session.current = { opened };
    send({ type: "opened" });
    const deliver = sendFor(opened);
    void reread(itemId).then((answer) =>
      deliver("item" in answer ? { type: "read", item: answer.item } : { type: "read-failed", error: answer.error }),
    );
  }, [itemId, reread, sendFor]);

  const changelogField = useRef<HTMLInputElement>(null);
  const refreshCatalogue = () => void store.refreshCatalogue();
  const { detail, phase } = state;
  const busy = phase === "working" || phase === "uploading";

  /** Runs one call to the server from the editing phase; a failure lands as the editor's sentence. */
  async function work(started: EditorEvent, fallback: string, call: (deliver: (event: EditorEvent) => void, item: StudioItemDetail) => Promise<void>) {
    if (!detail || busy) return;
    const deliver = sendFor(session.current.opened);
    deliver(started);
    try {
      await call(deliver, detail);
    } catch (failure) {
      deliver({ type: "work-failed", error: messageOf(failure, fallback) });
    }
  }

  const save = (status?: ItemStatus, notice = SAVED) =>
    work({ type: "save-started" }, "Could not save", async (deliver, item) => {
      await studio.saveItem(item.id, {
        title: item.title,
        summary: item.summary,
        tags: item.tags,
        ...(status ? { status } : {}),
      });
      deliver({ type: "saved", reread: await reread(item.id), notice });
      refreshCatalogue();
    });

  const archive = () =>
    work({ type: "archive-started" }, "Could not remove that item", async (deliver, item) => {
      await studio.archiveItem(item.id);
      deliver({ type: "archived", reread: await reread(item.id), notice: ARCHIVED });
      refreshCatalogue();
    });

  const purge = () => {
    if (!detail || !purgeConfirmed(state.purgeText, detail.title)) return;
    return work({ type: "purge-started" }, "Could not delete that item", async (deliver, item) => {
      deliver({ type: "purged", result: await studio.purgeItem(item.id) });
      refreshCatalogue();
    });
  };

  const openVersion = () => {
    if (!changelogAccepted(state.changelog)) return;
    return work({ type: "version-started" }, "Could not create the version", async (deliver, item) => {
      const version = await studio.createVersion(item.id, { changelog: state.changelog.trim() });
      const kept = item.currentVersion ? ` Reps keep v${item.currentVersion.versionNo} until you publish v${version.versionNo}.` : "";
      deliver({
        type: "version-opened",
        reread: await reread(item.id),
        notice: `Version ${version.versionNo} opened. Upload a file into it.${kept}`,
      });
    });
  };

  async function uploadFile(file: File | undefined) {
    const version = detail ? uploadTarget(detail) : null;
    if (!file || !detail || !version || busy) return;
    const deliver = sendFor(session.current.opened);
    deliver({ type: "upload-started", total: file.size });
    try {
      const { measurements } = await studio.uploadArtifact(detail.id, version.id, file, (progress) =>
        deliver({ type: "upload-progressed", progress }),
      );
      const answer = await reread(detail.id);
      const kind = "item" in answer ? answer.item.kind : detail.kind;
      const waiting = detail.openVersion && detail.currentVersion
        ? ` Reps keep v${detail.currentVersion.versionNo} until you publish v${detail.openVersion.versionNo}.`
        : "";
      deliver({ type: "uploaded", reread: answer, notice: uploadNotice(kind, file, measurements) + waiting });
      refreshCatalogue();
    } catch (failure) {
      deliver({ type: "upload-failed", error: messageOf(failure, "Upload failed") });
    }
  }

  /** A file for the version reps have waits for a yes; any other upload goes ahead at once. */
  function chooseFile(file: File | undefined) {
    if (!file || !detail || busy) return;
    if (replacesLiveMaster(detail)) send({ type: "replace-asked", file });
    else void uploadFile(file);
  }

  function newVersionInstead() {
    send({ type: "confirmation-dismissed" });
    changelogField.current?.focus();
  }

  const edits = {
    title: (title: string) => send({ type: "edited", edit: { field: "title", title } }),
    summary: (summary: string) => send({ type: "edited", edit: { field: "summary", summary } }),
    score: (score: EditableScore, value: number | null) => send({ type: "edited", edit: { field: "score", score, value } }),
    cue: (cue: EditableCue, text: string) => send({ type: "edited", edit: { field: "cue", cue, text } }),
    toggleFacet: (facet: FacetKey, value: string) => send({ type: "edited", edit: { field: "facet", facet, value } }),
  };

  return {
    detail,
    error: state.error,
    notice: state.notice,
    busy,
    upload: state.upload,
    changelog: state.changelog,
    dirty: state.dirty,
    removing: state.confirming === "archive",
    purging: state.confirming === "purge",
    purgeText: state.purgeText,
    purged: state.purged,
    replacement: state.confirming === "replace" ? state.replacement : null,
    changelogField,
    edits,
    setChangelog: (text: string) => send({ type: "changelog-typed", text }),
    setPurgeText: (text: string) => send({ type: "purge-typed", text }),
    openRemoving: () => send({ type: "archive-asked" }),
    closeRemoving: () => send({ type: "confirmation-dismissed" }),
    openPurging: () => send({ type: "purge-asked" }),
    closePurging: () => send({ type: "confirmation-dismissed" }),
    save,
    archive,
    purge,
    openVersion,
    chooseFile,
    replaceMaster: () => void uploadFile(state.replacement ?? undefined),
    newVersionInstead,
    keepMaster: () => send({ type: "confirmation-dismissed" }),
  };
}

export type ItemEditorModel = ReturnType<typeof useItemEditor>;
