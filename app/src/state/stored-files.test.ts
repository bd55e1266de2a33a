import { emptyLocalState, type LocalVersionState } from "@orvane/shared";
import { describe, expect, it } from "vitest";
import { reconcileStoredFiles } from "./stored-files.ts";
import { blob } from "./testing/fixtures.ts";

const ready = (itemId: string, versionId = `${itemId}-v1`): LocalVersionState => ({
  versionId,
  state: "ready",
  path: blob(itemId, versionId).handle,
  verifiedAt: "1767225600",
});

function recordOf(versions: Record<string, LocalVersionState>) {
  return {
    local: { ...emptyLocalState(), versions },
    blobs: Object.fromEntries(Object.entries(versions).map(([id, v]) => [id, blob(id, v.versionId)])),
  };
}

describe("reconcileStoredFiles", () => {
  it("forgets the file and the version record of an item the shell no longer lists, and keeps the rest", () => {
    const record = recordOf({ a: ready("a"), b: ready("b") });
    const next = reconcileStoredFiles(record, [blob("b")]);
    expect(next.blobs).toEqual({ b: blob("b") });
    expect(next.local.versions).toEqual({ b: ready("b") });
  });

  it("takes the shell's handle for a file it lists under another name", () => {
    const moved = { ...blob("a"), handle: "/blobs/a/a-v1.bin" };
    const next = reconcileStoredFiles(recordOf({ a: ready("a") }), [moved]);
    expect(next.blobs.a).toEqual(moved);
    expect(next.local.versions.a?.path).toBe(moved.handle);
  });

  it("does not take a listed file of another version for the one the record names", () => {
    const next = reconcileStoredFiles(recordOf({ a: ready("a", "a-v2") }), [blob("a", "a-v1")]);
    expect(next).toEqual({ local: { ...emptyLocalState(), versions: {} }, blobs: {} });
  });

  it("gives back the record itself when the shell lists every file it names as named", () => {
    const record = recordOf({ a: ready("a"), b: ready("b") });
    expect(reconcileStoredFiles(record, [blob("b"), blob("a"), blob("c")])).toBe(record);
    expect(reconcileStoredFiles(record, [blob("a"), { ...blob("b"), verifiedAt: "1767312000" }])).not.toBe(record);
  });

  it("leaves records of files never stored as they are", () => {
    const failed: LocalVersionState = { versionId: "a-v1", state: "failed" };
    const next = reconcileStoredFiles({ local: { ...emptyLocalState(), versions: { a: failed } }, blobs: {} }, []);
    expect(next.local.versions).toEqual({ a: failed });
  });
});
