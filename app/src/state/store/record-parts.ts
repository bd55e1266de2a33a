import type { CatalogManifest, LocalLibraryState } from "@orvane/shared";
import type { Platform, RecordPartTexts, StoredBlob } from "../../platform/types.ts";
import type { RecordContents, RestoredRecord } from "./persisted.ts";
import { accountsText, catalogueText, libraryText } from "./persisted.ts";

/** What the shell holds, as the values it was written from; absent until known. */
interface Stored {
  catalogue?: string;
  manifestAccountId?: string | null;
  local?: LocalLibraryState;
  blobs?: Record<string, StoredBlob>;
}

/**
 * Which catalogue it is. Every change on the server moves the revision, so an answer with the
 * stored revision and content is the stored catalogue read again, whatever its time of making;
 * the writer keeps this rather than the catalogue, so a replaced one is not held in memory.
 */
const catalogueKey = (manifest: CatalogManifest | null): string =>
  manifest === null ? "" : JSON.stringify([manifest.workspaceId, manifest.revision, manifest.contentHash]);

/**
 * Writes the parts of the record that changed since the last write the shell took. The state's
 * records are replaced, never changed in place, so an unchanged part is the same object: the
 * catalogue (the largest part by far) is serialised only when another one was applied, and the
 * library only when a file or a version record changed. The accounts part is small and goes
 * with every write, so every write asked for is made.
 */
export class RecordWriter {
  private stored: Stored = {};

  constructor(private readonly platform: Platform) {}

  /** The parts just read are what the shell holds; a record of an earlier build is not yet in parts. */
  restored(record: RestoredRecord): void {
    this.stored = record.inParts ? { catalogue: catalogueKey(record.manifest), manifestAccountId: record.manifestAccountId } : {};
  }

  async write(contents: RecordContents): Promise<void> {
    const { stored } = this;
    const catalogue = catalogueKey(contents.manifest);
    const catalogueChanged = stored.catalogue !== catalogue || stored.manifestAccountId !== contents.manifestAccountId;
    const libraryChanged = stored.local !== contents.local || stored.blobs !== contents.blobs;
    const parts: RecordPartTexts = {
      catalogue: catalogueChanged ? catalogueText(contents) : null,
      library: libraryChanged ? libraryText(contents) : null,
      accounts: accountsText(contents),
    };
    await this.platform.writeLocalState(parts);
    const { manifestAccountId, local, blobs } = contents;
    this.stored = { catalogue, manifestAccountId, local, blobs };
  }
}
