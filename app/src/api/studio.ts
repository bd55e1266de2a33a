import type { ArtifactRole, ItemKind, ItemStatus, ItemTags, LibraryItem, PurgeResult, UserRole } from "@orvane/shared";
import { pathSegment, type ApiClient } from "./client.ts";

export interface StudioItem {
  id: string;
  title: string;
  kind: ItemKind;
  status: ItemStatus;
  clientName: string | null;
  summary: string | null;
  versionNo: number;
  /** False when the item has no artifacts at all, so it never reaches a rep. */
  hasMedia: boolean;
  coverUrl: string | null;
  versionId: string | null;
  presentationArtifactId: string | null;
  updatedAt: string;
}

interface BoardItemRef {
  id: string;
  title: string;
  kind: ItemKind;
}

export interface StudioBoard {
  revision: number;
  counts: { total: number; published: number; draft: number; archived: number; superseded: number };
  missingSignals: BoardItemRef[];
  unplayable: (BoardItemRef & { reason: "no-upload" | "unfinished-upload"; filename: string | null })[];
  processing: { pending: number; uploaded: number; failed: number; derivationFailed: number };
  derivationsInFlight: {
    itemId: string;
    title: string;
    kind: ItemKind;
    sourceFilename: string | null;
    missing: ArtifactRole[];
  }[];
  pendingUploads: {
    id: string;
    filename: string;
    bytes: number;
    startedAt: string;
    itemId: string;
    itemTitle: string;
    kind: ItemKind;
  }[];
  failedArtifacts: { id: string; filename: string; itemTitle: string; error: string | null }[];
  mostShown: { itemId: string; title: string; shows: number; avgDwellMs: number }[];
  lastPublishAt: string | null;
}

export interface StudioUser {
  id: string;
  email: string;
  name: string;
  role: UserRole;
  active: boolean;
  createdAt: string;
  lastLoginAt: string | null;
  mustChangePassword: boolean;
}

export interface StudioItemDetail extends LibraryItem {
  coverUrl: string | null;
  /** An older server leaves this out; readers then count the current version's artifacts. */
  playableArtifacts?: number;
}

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
  makeCurrent?: boolean;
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

export interface UploadTicket {
  artifactId: string;
  storageKey: string;
  /** A signed address at which storage accepts one PUT of the file. */
  uploadUrl: string;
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
  board: (api: ApiClient) => api.getJson<StudioBoard>("/api/publish-board", "Could not load the studio board"),

  /** An extra `take` replaces the default page size. */
  items: (api: ApiClient, query: Record<string, string> = {}) =>
    api.getJson<{ total: number; items: StudioItem[] }>(
      `/api/items?${new URLSearchParams({ take: ITEMS_PAGE_SIZE, ...query }).toString()}`,
      "Could not load the catalogue",
    ),

  item: (api: ApiClient, id: string) => api.getJson<StudioItemDetail>(item(id), "Could not load that item"),

  saveItem: (api: ApiClient, id: string, patch: ItemPatch) =>
    api.sendJson<{ id: string; status: ItemStatus }>("PATCH", item(id), patch, "Could not save"),

  archiveItem: (api: ApiClient, id: string) =>
    api.sendJson<{ archived: boolean }>("DELETE", item(id), undefined, "Could not archive"),

  purgeItem: (api: ApiClient, id: string) =>
    api.sendJson<PurgeResult>("DELETE", `${item(id)}/purge`, undefined, "Could not delete that item"),

  createVersion: (api: ApiClient, itemId: string, version: NewVersion) =>
    api.sendJson<{ id: string; versionNo: number }>(
      "POST",
      `${item(itemId)}/versions`,
      version,
      "Could not create the version",
    ),

  createItem: (api: ApiClient, newItem: NewItem) =>
    api.sendJson<{ id: string; title: string }>("POST", "/api/items", newItem, "Could not create the item"),

  presignUpload: (api: ApiClient, request: PresignRequest) =>
    api.sendJson<UploadTicket>("POST", "/api/artifacts/upload", request, "Could not start the upload"),

  commitArtifact: (api: ApiClient, artifactId: string, readings: CommitReadings) =>
    api.sendJson<{ id: string; status: string }>(
      "POST",
      `/api/artifacts/${pathSegment(artifactId)}/commit`,
      readings,
      "Could not confirm the upload",
    ),

  users: (api: ApiClient) => api.getJson<{ users: StudioUser[] }>("/api/reps", "Could not load the team"),

  invite: (api: ApiClient, invitation: Invitation) =>
    api.sendJson<{ id: string }>("POST", "/api/reps", invitation, "Could not add that person"),

  setUserActive: async (api: ApiClient, id: string, active: boolean): Promise<void> => {
    await api.sendJson<unknown>("PATCH", rep(id), { active }, "Could not change access");
  },

  removeUser: (api: ApiClient, id: string) =>
    api.sendJson<{ id: string; name: string; email: string; devicesRemoved: number }>(
      "DELETE",
      rep(id),
      undefined,
      "Could not remove that account",
    ),

  resetPassword: (api: ApiClient, id: string, password: string) =>
    api.sendJson<{ id: string; devicesSignedOut: number }>(
      "POST",
      `${rep(id)}/password`,
      { password },
      "Could not reset that password",
    ),
};
