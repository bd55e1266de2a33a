import type { FacetKey, ItemSignals, ItemStatus, PurgeResult } from "@orvane/shared";
import { useCallback, useEffect, useRef, useState } from "react";
import { usePresenterStore } from "../../../state/store/react.ts";
import { studioApi, uploadArtifact, type StudioItemDetail, type UploadProgress } from "../api/index.ts";
import { uploadNotice } from "./wording.ts";

export type EditableScore = Extract<keyof ItemSignals, "crowdPleaser" | "dealCloser">;
export type EditableCue = Extract<keyof ItemSignals, "showWhen" | "avoidWhen">;

export const MIN_CHANGELOG_LENGTH = 3;

const SAVED = "Saved. Reps pick this up on their next sync.";
const ARCHIVED =
  "Removed from the catalogue. Reps stop seeing it on their next sync. Nothing was deleted — the files and the watch history are kept.";

const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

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

export interface Notice {
  text: string;
  /** An upload failure is reported where successes are, in the warning colour. */
  failed: boolean;
}

/**
 * One item's editing session: the item as loaded with the unsaved edits applied, and every call
 * the editor makes. Each change to the catalogue asks the store to refresh without waiting, so
 * this laptop's library follows like any rep's.
 */
export function useItemEditor(itemId: string) {
  const store = usePresenterStore();
  const [detail, setDetail] = useState<StudioItemDetail | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [busy, setBusy] = useState(false);
  const [upload, setUpload] = useState<UploadProgress | null>(null);
  const [changelog, setChangelog] = useState("");
  const [dirty, setDirty] = useState(false);
  const [removing, setRemoving] = useState(false);
  const [purging, setPurging] = useState(false);
  const [purgeText, setPurgeText] = useState("");
  const [purged, setPurged] = useState<PurgeResult | null>(null);
  // An answer for an item the editor has since moved away from must not land on the new one.
  const currentId = useRef(itemId);
  currentId.current = itemId;
  const edited = useRef<StudioItemDetail | null>(null);

  const refreshCatalogue = useCallback(() => void store.refreshCatalogue(), [store]);

  /**
   * Unsaved edits survive a reload that a file or a version caused: the server changed the
   * item's files, not what was being typed.
   */
  const load = useCallback(
    async ({ keepEdits = false } = {}): Promise<StudioItemDetail | null> => {
      const asked = itemId;
      try {
        const loaded = await studioApi.item(store.api, asked);
        if (currentId.current !== asked) return null;
        const unsaved = keepEdits ? edited.current : null;
        const next = unsaved ? { ...loaded, title: unsaved.title, summary: unsaved.summary, tags: unsaved.tags } : loaded;
        edited.current = unsaved ? next : null;
        setDetail(next);
        setDirty(unsaved !== null);
        setError(null);
        return loaded;
      } catch (failure) {
        if (currentId.current === asked) setError(messageOf(failure, "Could not load that item"));
        return null;
      }
    },
    [itemId, store.api],
  );

  useEffect(() => {
    setDetail(null);
    setError(null);
    setNotice(null);
    setDirty(false);
    setPurged(null);
    setRemoving(false);
    setPurging(false);
    setPurgeText("");
    setChangelog("");
    edited.current = null;
    void load();
  }, [load]);

  function edit(change: (item: StudioItemDetail) => StudioItemDetail) {
    setDetail((item) => {
      if (!item) return item;
      const next = change(item);
      edited.current = next;
      return next;
    });
    setDirty(true);
  }

  const editSignals = (patch: Partial<ItemSignals>) =>
    edit((item) => ({ ...item, tags: { ...item.tags, signals: { ...item.tags.signals, ...patch } } }));

  const edits = {
    title: (title: string) => edit((item) => ({ ...item, title })),
    summary: (summary: string) => edit((item) => ({ ...item, summary: summary === "" ? null : summary })),
    score: (score: EditableScore, value: number | null) => editSignals({ [score]: value }),
    cue: (cue: EditableCue, text: string) => editSignals({ [cue]: text === "" ? null : text }),
    toggleFacet: (facet: FacetKey, value: string) =>
      edit((item) => {
        const values = item.tags.facets[facet];
        const next = values.includes(value) ? values.filter((v) => v !== value) : [...values, value];
        return { ...item, tags: { ...item.tags, facets: { ...item.tags.facets, [facet]: next } } };
      }),
  };

  async function run(work: () => Promise<void>, fallback: string) {
    setBusy(true);
    try {
      await work();
    } catch (failure) {
      setError(messageOf(failure, fallback));
    } finally {
      setBusy(false);
    }
  }

  const save = (status?: ItemStatus, message = SAVED) => {
    if (!detail) return;
    return run(async () => {
      await studioApi.saveItem(store.api, detail.id, {
        title: detail.title,
        summary: detail.summary,
        tags: detail.tags,
        ...(status ? { status } : {}),
      });
      edited.current = null;
      await load();
      setNotice({ text: message, failed: false });
      refreshCatalogue();
    }, "Could not save");
  };

  const archive = () => {
    if (!detail) return;
    return run(async () => {
      setError(null);
      await studioApi.archiveItem(store.api, detail.id);
      setRemoving(false);
      edited.current = null;
      await load();
      setNotice({ text: ARCHIVED, failed: false });
      refreshCatalogue();
    }, "Could not remove that item");
  };

  const purge = () => {
    if (!detail || busy || !purgeConfirmed(purgeText, detail.title)) return;
    return run(async () => {
      setError(null);
      setPurged(await studioApi.purgeItem(store.api, detail.id));
      refreshCatalogue();
    }, "Could not delete that item");
  };

  const openVersion = () => {
    if (!detail || busy || !changelogAccepted(changelog)) return;
    return run(async () => {
      const version = await studioApi.createVersion(store.api, detail.id, { changelog: changelog.trim() });
      setChangelog("");
      setNotice({ text: `Version ${version.versionNo} opened. Upload a file into it.`, failed: false });
      await load({ keepEdits: true });
    }, "Could not create the version");
  };

  async function uploadFile(file: File | undefined) {
    const version = detail?.currentVersion;
    if (!file || !detail || !version) return;
    const kindBefore = detail.kind;
    setBusy(true);
    setNotice(null);
    setUpload({ phase: "reading", percent: 0, loaded: 0, total: file.size });
    try {
      const { measurements } = await uploadArtifact(store.api, detail.id, version.id, file, setUpload);
      const reloaded = await load({ keepEdits: true });
      setNotice({ text: uploadNotice(reloaded?.kind ?? kindBefore, file, measurements), failed: false });
      refreshCatalogue();
    } catch (failure) {
      setNotice({ text: messageOf(failure, "Upload failed"), failed: true });
    } finally {
      setBusy(false);
      setUpload(null);
    }
  }

  return {
    detail,
    error,
    notice,
    busy,
    upload,
    changelog,
    dirty,
    removing,
    purging,
    purgeText,
    purged,
    edits,
    setChangelog,
    setPurgeText,
    openRemoving: () => setRemoving(true),
    closeRemoving: () => setRemoving(false),
    openPurging: () => {
      setRemoving(false);
      setPurgeText("");
      setPurging(true);
    },
    closePurging: () => {
      setPurging(false);
      setPurgeText("");
    },
    save,
    archive,
    purge,
    openVersion,
    uploadFile,
  };
}

export type ItemEditorModel = ReturnType<typeof useItemEditor>;
