import {
  studioApi,
  type ItemPatch,
  type NewItem,
  type NewVersion,
  type StudioItemDetail,
} from "../../api/studio.ts";
import type { PurgeResult } from "@orvane/shared";
import { studioReader, type StudioHost } from "./studio-reads.ts";
import { uploadArtifact, type FileHashing, type UploadedArtifact, type UploadProgress } from "./upload.ts";

export type { ItemPatch, StudioBoard, StudioItem, StudioItemDetail } from "../../api/studio.ts";
export type { UploadedArtifact, UploadProgress } from "./upload.ts";

export interface StudioOperations {
  /** Reads the board into `state.studio.board`. */
  loadBoard(): Promise<void>;
  /** Reads the catalogue for a query (`status`, `take`, `q`) into `state.studio.catalogue`. */
  loadCatalogue(query: Record<string, string>): Promise<void>;
  readItem(itemId: string): Promise<StudioItemDetail>;
  saveItem(itemId: string, patch: ItemPatch): Promise<void>;
  archiveItem(itemId: string): Promise<void>;
  purgeItem(itemId: string): Promise<PurgeResult>;
  createVersion(itemId: string, version: NewVersion): Promise<{ id: string; versionNo: number }>;
  createItem(item: NewItem): Promise<{ id: string; title: string }>;
  uploadArtifact(
    itemId: string,
    versionId: string,
    file: File,
    onProgress?: (progress: UploadProgress) => void,
  ): Promise<UploadedArtifact>;
}

/** The key a catalogue answer is kept under, the same for the same query in any order. */
export function catalogueQueryKey(query: Record<string, string>): string {
  return new URLSearchParams(Object.entries(query).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))).toString();
}

/** The studio's reads and edits of the catalogue. */
export function studioOperations(host: StudioHost & { readonly platform: FileHashing }): StudioOperations {
  const read = studioReader(host);
  return {
    loadBoard: () => read("board", "Could not load the board", () => studioApi.board(host.api)),
    loadCatalogue: (query) =>
      read("catalogue", "Could not load the catalogue", async () => ({
        query: catalogueQueryKey(query),
        ...(await studioApi.items(host.api, query)),
      })),
    readItem: (itemId) => studioApi.item(host.api, itemId),
    saveItem: async (itemId, patch) => {
      await studioApi.saveItem(host.api, itemId, patch);
    },
    archiveItem: async (itemId) => {
      await studioApi.archiveItem(host.api, itemId);
    },
    purgeItem: (itemId) => studioApi.purgeItem(host.api, itemId),
    createVersion: (itemId, version) => studioApi.createVersion(host.api, itemId, version),
    createItem: (item) => studioApi.createItem(host.api, item),
    uploadArtifact: (itemId, versionId, file, onProgress) => uploadArtifact(host.api, host.platform, itemId, versionId, file, onProgress),
  };
}
