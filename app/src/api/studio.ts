import {
  zAccessChanged,
  zAccountCreated,
  zAccountRemoved,
  zArtifactCommitted,
  zItemArchived,
  zItemCreated,
  zItemSaved,
  zPasswordReset,
  zPurgeResult,
  zStudioBoard,
  zStudioItemDetail,
  zStudioItemList,
  zStudioUserList,
  zUploadTicket,
  zVersionCreated,
  type ArtifactRole,
  type ItemKind,
  type ItemStatus,
  type ItemTags,
  type UserRole,
} from "@orvane/shared";
import { pathSegment, type ApiClient } from "./client.ts";

export type { StudioBoard, StudioItem, StudioItemDetail, StudioUser, UploadTicket } from "@orvane/shared";

export interface ItemPatch {
  title?: string;
  summary?: string | null;
  clientName?: string | null;
  status?: ItemStatus;
  tags?: ItemTags;
}

export interface NewItem {
  title: string;
  kind: ItemKind;
  summary?: string | null;
  clientName?: string | null;
}

export interface NewVersion {
  changelog: string;
}

export interface PresignRequest {
  itemId: string;
  versionId: string;
  role: ArtifactRole;
  filename: string;
  mime: string;
  sizeBytes: number;
  checksumSha256: string;
}

export interface CommitReadings {
  durationMs: number | null;
  width: number | null;
  height: number | null;
  pageCount: number | null;
}

export interface Invitation {
  email: string;
  name: string;
  role: UserRole;
  password: string;
}

const ITEMS_PAGE_SIZE = "200";

const item = (id: string) => `/api/items/${pathSegment(id)}`;
const rep = (id: string) => `/api/reps/${pathSegment(id)}`;

/**
 * The studio's calls. Archiving and destroying an item are separate paths so that one can
 * never be sent for the other; disabling and removing a person share a path and differ by method.
 */
export const studioApi = {
  board: (api: ApiClient) => api.getJson("/api/publish-board", zStudioBoard, "Could not load the studio board"),

  /** An extra `take` replaces the default page size. */
  items: (api: ApiClient, query: Record<string, string> = {}) =>
    api.getJson(
      `/api/items?${new URLSearchParams({ take: ITEMS_PAGE_SIZE, ...query }).toString()}`,
      zStudioItemList,
      "Could not load the catalogue",
    ),

  item: (api: ApiClient, id: string) => api.getJson(item(id), zStudioItemDetail, "Could not load that item"),

  saveItem: (api: ApiClient, id: string, patch: ItemPatch) => api.sendJson("PATCH", item(id), patch, zItemSaved, "Could not save"),

  archiveItem: (api: ApiClient, id: string) => api.sendJson("DELETE", item(id), undefined, zItemArchived, "Could not archive"),

  purgeItem: (api: ApiClient, id: string) =>
    api.sendJson("DELETE", `${item(id)}/purge`, undefined, zPurgeResult, "Could not delete that item"),

  createVersion: (api: ApiClient, itemId: string, version: NewVersion) =>
    api.sendJson("POST", `${item(itemId)}/versions`, version, zVersionCreated, "Could not create the version"),

  createItem: (api: ApiClient, newItem: NewItem) =>
    api.sendJson("POST", "/api/items", newItem, zItemCreated, "Could not create the item"),

  presignUpload: (api: ApiClient, request: PresignRequest) =>
    api.sendJson("POST", "/api/artifacts/upload", request, zUploadTicket, "Could not start the upload"),

  commitArtifact: (api: ApiClient, artifactId: string, readings: CommitReadings) =>
    api.sendJson(
      "POST",
      `/api/artifacts/${pathSegment(artifactId)}/commit`,
      readings,
      zArtifactCommitted,
      "Could not confirm the upload",
    ),

  users: (api: ApiClient) => api.getJson("/api/reps", zStudioUserList, "Could not load the team"),

  invite: (api: ApiClient, invitation: Invitation) =>
    api.sendJson("POST", "/api/reps", invitation, zAccountCreated, "Could not add that person"),

  setUserActive: async (api: ApiClient, id: string, active: boolean): Promise<void> => {
    await api.sendJson("PATCH", rep(id), { active }, zAccessChanged, "Could not change access");
  },

  removeUser: (api: ApiClient, id: string) =>
    api.sendJson("DELETE", rep(id), undefined, zAccountRemoved, "Could not remove that account"),

  resetPassword: (api: ApiClient, id: string, password: string) =>
    api.sendJson("POST", `${rep(id)}/password`, { password }, zPasswordReset, "Could not reset that password"),
};
