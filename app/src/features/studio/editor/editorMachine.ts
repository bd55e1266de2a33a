import type { FacetKey, ItemSignals, PurgeResult } from "@orvane/shared";
import type { StudioItemDetail, UploadProgress } from "../../../state/store/studio.ts";

export type EditableScore = Extract<keyof ItemSignals, "crowdPleaser" | "dealCloser">;
export type EditableCue = Extract<keyof ItemSignals, "showWhen" | "avoidWhen">;

export interface Notice {
  text: string;
  /** An upload failure is reported where successes are, in the warning colour. */
  failed: boolean;
}

/**
 * Where an editing session stands: `loading` until the item is first read (an item that cannot
 * be read stays there with the sentence), `editing` while the person works on it, `working`
 * while a save, removal, deletion or new version is with the server, `uploading` while a file
 * goes up, and `purged` once the item is gone for good.
 */
export type EditorPhase = "loading" | "editing" | "working" | "uploading" | "purged";

/** Which confirmation stands open under the head; replacing a master reps have waits for a yes. */
export type Confirming = "nothing" | "archive" | "purge" | "replace";

export interface EditorState {
  phase: EditorPhase;
  /** The item as read, with the unsaved edits applied. */
  detail: StudioItemDetail | null;
  dirty: boolean;
  error: string | null;
  notice: Notice | null;
  changelog: string;
  confirming: Confirming;
  purgeText: string;
  /** The file chosen to replace a master reps already have, until the person says yes or no. */
  replacement: File | null;
  upload: UploadProgress | null;
  purged: PurgeResult | null;
}

export type ItemEdit =
  | { field: "title"; title: string }
  | { field: "summary"; summary: string }
  | { field: "score"; score: EditableScore; value: number | null }
  | { field: "cue"; cue: EditableCue; text: string }
  | { field: "facet"; facet: FacetKey; value: string };

/** A reading of the item after a change, or why it could not be read. */
export type Reread = { item: StudioItemDetail } | { error: string };

export type EditorEvent =
  | { type: "opened" }
  | { type: "read"; item: StudioItemDetail }
  | { type: "read-failed"; error: string }
  | { type: "edited"; edit: ItemEdit }
  | { type: "changelog-typed"; text: string }
  | { type: "archive-asked" }
  | { type: "purge-asked" }
  | { type: "purge-typed"; text: string }
  | { type: "replace-asked"; file: File }
  | { type: "confirmation-dismissed" }
  | { type: "save-started" }
  | { type: "archive-started" }
  | { type: "purge-started" }
  | { type: "version-started" }
  | { type: "work-failed"; error: string }
  | { type: "saved"; reread: Reread; notice: string }
  | { type: "archived"; reread: Reread; notice: string }
  | { type: "purged"; result: PurgeResult }
  | { type: "version-opened"; reread: Reread; notice: string }
  | { type: "upload-started"; total: number }
  | { type: "upload-progressed"; progress: UploadProgress }
  | { type: "uploaded"; reread: Reread; notice: string }
  | { type: "upload-failed"; error: string };

export function openedEditor(): EditorState {
  return {
    phase: "loading",
    detail: null,
    dirty: false,
    error: null,
    notice: null,
    changelog: "",
    confirming: "nothing",
    purgeText: "",
    replacement: null,
    upload: null,
    purged: null,
  };
}

function applyEdit(item: StudioItemDetail, edit: ItemEdit): StudioItemDetail {
  const signals = (patch: Partial<ItemSignals>) => ({ ...item, tags: { ...item.tags, signals: { ...item.tags.signals, ...patch } } });
  switch (edit.field) {
    case "title":
      return { ...item, title: edit.title };
    case "summary":
      return { ...item, summary: edit.summary === "" ? null : edit.summary };
    case "score":
      return signals({ [edit.score]: edit.value });
    case "cue":
      return signals({ [edit.cue]: edit.text === "" ? null : edit.text });
    case "facet": {
      const values = item.tags.facets[edit.facet];
      const next = values.includes(edit.value) ? values.filter((value) => value !== edit.value) : [...values, edit.value];
      return { ...item, tags: { ...item.tags, facets: { ...item.tags.facets, [edit.facet]: next } } };
    }
  }
}

/**
 * Takes in a fresh reading. Unsaved edits survive one that a file or a version caused: the
 * server changed the item's files, not what was being typed.
 */
function takeReading(state: EditorState, reread: Reread, keepEdits: boolean): EditorState {
  if ("error" in reread) return { ...state, error: reread.error };
  const unsaved = keepEdits && state.dirty ? state.detail : null;
  const detail = unsaved ? { ...reread.item, title: unsaved.title, summary: unsaved.summary, tags: unsaved.tags } : reread.item;
  return { ...state, detail, dirty: unsaved !== null, error: null };
}

const settled = (state: EditorState, notice: Notice): EditorState => ({ ...state, phase: "editing", notice });

/** Every way an editing session moves on; an event its phase does not expect changes nothing. */
export function editorReducer(state: EditorState, event: EditorEvent): EditorState {
  const { phase } = state;
  const editable = phase === "editing" || phase === "working" || phase === "uploading";
  const idle = phase === "editing";
  switch (event.type) {
    case "opened":
      return openedEditor();
    case "read":
      if (phase !== "loading") return state;
      return { ...state, phase: "editing", detail: event.item, dirty: false, error: null };
    case "read-failed":
      return phase === "loading" ? { ...state, error: event.error } : state;
    case "edited":
      return editable && state.detail ? { ...state, detail: applyEdit(state.detail, event.edit), dirty: true } : state;
    case "changelog-typed":
      return editable ? { ...state, changelog: event.text } : state;
    case "archive-asked":
      return editable ? { ...state, confirming: "archive" } : state;
    case "purge-asked":
      return editable ? { ...state, confirming: "purge", purgeText: "" } : state;
    case "purge-typed":
      return state.confirming === "purge" ? { ...state, purgeText: event.text } : state;
    case "replace-asked":
      return idle ? { ...state, confirming: "replace", replacement: event.file } : state;
    case "confirmation-dismissed":
      return { ...state, confirming: "nothing", purgeText: "", replacement: null };
    case "save-started":
    case "version-started":
      return idle ? { ...state, phase: "working" } : state;
    case "archive-started":
    case "purge-started":
      return idle ? { ...state, phase: "working", error: null } : state;
    case "work-failed":
      return phase === "working" ? { ...state, phase: "editing", error: event.error } : state;
    case "saved":
      return phase === "working" ? settled(takeReading(state, event.reread, false), { text: event.notice, failed: false }) : state;
    case "archived":
      if (phase !== "working") return state;
      return settled(takeReading({ ...state, confirming: "nothing" }, event.reread, false), { text: event.notice, failed: false });
    case "purged":
      return phase === "working" ? { ...state, phase: "purged", purged: event.result } : state;
    case "version-opened":
      if (phase !== "working") return state;
      return settled(takeReading({ ...state, changelog: "" }, event.reread, true), { text: event.notice, failed: false });
    case "upload-started":
      if (!idle) return state;
      return {
        ...state,
        phase: "uploading",
        notice: null,
        confirming: state.confirming === "replace" ? "nothing" : state.confirming,
        replacement: null,
        upload: { phase: "reading", percent: 0, loaded: 0, total: event.total },
      };
    case "upload-progressed":
      return phase === "uploading" ? { ...state, upload: event.progress } : state;
    case "uploaded":
      if (phase !== "uploading") return state;
      return settled(takeReading({ ...state, upload: null }, event.reread, true), { text: event.notice, failed: false });
    case "upload-failed":
      return phase === "uploading" ? settled({ ...state, upload: null }, { text: event.error, failed: true }) : state;
  }
}
