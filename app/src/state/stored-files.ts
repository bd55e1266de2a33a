import type { LocalLibraryState, LocalVersionState, StoredBlob } from "@orvane/shared";

export interface StoredFilesRecord {
  local: LocalLibraryState;
  blobs: Record<string, StoredBlob>;
}

const versionKey = (itemId: string, versionId: string): string => JSON.stringify([itemId, versionId]);

/**
 * Holds the laptop's record against the files the shell lists. The record can outlive a file
 * (deleted by hand, a disk restored from a backup), and a record that still says "ready" puts a
 * broken asset on the Stage in front of a client. The shell is the authority on what exists: a
 * stored file it does not list is forgotten, and so is the version record naming it, so the next
 * sync pass fetches the item again. Where the shell lists the file under another handle, its handle
 * wins. Records of files never stored are left as they are.
 */
export function reconcileStoredFiles(record: StoredFilesRecord, onDisk: readonly StoredBlob[]): StoredFilesRecord {
  const listed = new Map(onDisk.map((blob) => [versionKey(blob.itemId, blob.versionId), blob]));
  let changed = false;

  const blobs: Record<string, StoredBlob> = {};
  for (const [itemId, blob] of Object.entries(record.blobs)) {
    const found = listed.get(versionKey(blob.itemId, blob.versionId));
    if (found && found.artifactId === blob.artifactId) {
      const same = sameBlob(found, blob);
      blobs[itemId] = same ? blob : found;
      changed ||= !same;
    } else {
      changed = true;
    }
  }

  const versions: Record<string, LocalVersionState> = {};
  for (const [itemId, version] of Object.entries(record.local.versions)) {
    if (version.path === undefined) {
      versions[itemId] = version;
      continue;
    }
    const found = listed.get(versionKey(itemId, version.versionId));
    if (found) versions[itemId] = found.handle === version.path ? version : { ...version, path: found.handle };
    changed ||= !found || found.handle !== version.path;
  }

  // What the shell confirms is kept as read, so the first write after a start need not carry the
  // library again.
  return changed ? { local: { ...record.local, versions }, blobs } : record;
}

function sameBlob(a: StoredBlob, b: StoredBlob): boolean {
  return (
    a.itemId === b.itemId &&
    a.versionId === b.versionId &&
    a.artifactId === b.artifactId &&
    a.handle === b.handle &&
    a.sizeBytes === b.sizeBytes &&
    a.checksumSha256 === b.checksumSha256 &&
    a.mime === b.mime &&
    a.filename === b.filename &&
    a.verifiedAt === b.verifiedAt
  );
}
