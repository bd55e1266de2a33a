import { z } from "zod";
import {
  zArtifactRole,
  zItemKind,
  zItemStatus,
  zLibraryItem,
  zUserRole,
  zVersionRef,
  type ArtifactRole,
  type ItemKind,
  type ItemStatus,
  type LibraryItem,
  type UserRole,
  type VersionRef,
} from "./domain.ts";
import { FACET_KEYS, type AddedFacets, type FacetKey } from "./vocab.ts";

// Every answer of the library server, defined once for the server that declares it and the
// application that checks it: an answer that breaks its rule is refused, never trusted.

/** A rule one answer of the server is read with. */
export type AnswerRule<T> = z.ZodType<T>;

const zCount = z.int().nonnegative();

export interface SessionAccount {
  id: string;
  name: string;
  email: string;
  role: UserRole;
  mustChangePassword: boolean;
}
export const zSessionAccount = z.object({
  id: z.string(),
  name: z.string(),
  email: z.string(),
  role: zUserRole,
  mustChangePassword: z.boolean(),
}) satisfies z.ZodType<SessionAccount>;

export interface LoginResult {
  accessToken: string;
  accessTokenExpiresIn: number;
  refreshToken: string;
  device: { id: string; name: string; platform: string };
  user: SessionAccount;
}
export const zLoginResult = z.object({
  accessToken: z.string().min(1),
  accessTokenExpiresIn: z.number(),
  refreshToken: z.string().min(1),
  device: z.object({ id: z.string(), name: z.string(), platform: z.string() }),
  user: zSessionAccount,
}) satisfies z.ZodType<LoginResult>;

export interface RefreshResult {
  accessToken: string;
  accessTokenExpiresIn: number;
  /** The server spends the presented refresh token and hands out this one in its place. */
  refreshToken?: string;
  user: SessionAccount;
}
export const zRefreshResult = z.object({
  accessToken: z.string().min(1),
  accessTokenExpiresIn: z.number(),
  refreshToken: z.string().optional(),
  user: zSessionAccount,
}) satisfies z.ZodType<RefreshResult>;

export const zPasswordChanged = z.object({ otherDevicesSignedOut: zCount });

/** A short-lived address of one stored artifact, with what the shell verifies it against. */
export interface DownloadGrant {
  url: string;
  artifactId: string;
  filename: string;
  mime: string;
  sizeBytes: number;
  /** 64 lowercase hexadecimal digits. */
  checksumSha256: string;
}
export const zDownloadGrant = z.object({
  url: z.string(),
  artifactId: z.string(),
  filename: z.string(),
  mime: z.string(),
  sizeBytes: z.number().int().nonnegative(),
  checksumSha256: z.string(),
}) satisfies z.ZodType<DownloadGrant>;

/** The most artifacts one request may ask grants for. */
export const MAX_GRANTS_PER_REQUEST = 64;

/** An artifact of a grant request the server would not grant, with its sentence. */
export interface RefusedGrant {
  artifactId: string;
  refused: string;
}

/** The grants of several artifacts asked for in one request, in the order they were asked for. */
export interface DownloadGrants {
  grants: (DownloadGrant | RefusedGrant)[];
}
export const zDownloadGrants = z.object({
  grants: z.array(z.union([zDownloadGrant, z.object({ artifactId: z.string(), refused: z.string() })])),
}) satisfies z.ZodType<DownloadGrants>;

/** What destroying an item for good took with it on the server. */
export interface PurgeResult {
  id: string;
  title: string;
  versions: number;
  /** Stored artifact files deleted. */
  files: number;
  /** Stored artifact files found whose deletion failed. */
  filesLeft: number;
  /** Presentation events deleted with the item. */
  viewings: number;
  /** Active devices that will apply the removal on their next sync, not laptops holding a copy. */
  devices: number;
}
export const zPurgeResult = z.object({
  id: z.string(),
  title: z.string(),
  versions: z.number().int().nonnegative(),
  files: z.number().int().nonnegative(),
  filesLeft: z.number().int().nonnegative(),
  viewings: z.number().int().nonnegative(),
  devices: z.number().int().nonnegative(),
}) satisfies z.ZodType<PurgeResult>;

/** An event of a telemetry batch the server did not keep, by its place in the batch, with why. */
export interface RefusedEvent {
  index: number;
  message: string;
}

/**
 * The answer to a telemetry batch. Accepted events were kept, ignored ones (viewings of items no rep
 * was shown) were dropped on purpose; refused ones were not kept and must not be sent again.
 */
export interface PresentationEventResult {
  accepted: number;
  ignored: number;
  refused: RefusedEvent[];
}
export const zPresentationEventResult = z.object({
  accepted: z.number().int().nonnegative(),
  ignored: z.number().int().nonnegative(),
  refused: z.array(z.object({ index: z.number().int().nonnegative(), message: z.string() })),
}) satisfies z.ZodType<PresentationEventResult>;

export interface FacetList {
  added: AddedFacets;
}
const zAddedValues = z.array(z.string()).default(() => []);
/** A value list the server leaves out is empty: the shipped values still work. */
export const zFacetList = z.object({
  added: z
    .object({ sectors: zAddedValues, serviceLines: zAddedValues, regions: zAddedValues })
    .default(() => ({ sectors: [], serviceLines: [], regions: [] })),
}) satisfies z.ZodType<FacetList>;

export interface FacetAddition {
  facet: FacetKey;
  /** The slug the server stored, which may differ from the text typed. */
  value: string;
  /** False when the value already existed. */
  added: boolean;
}
export const zFacetAddition = z.object({ facet: z.enum(FACET_KEYS), value: z.string(), added: z.boolean() }) satisfies z.ZodType<FacetAddition>;

export interface FacetRemoval {
  removed: boolean;
  /** How many items still carry the value. */
  usedBy: number;
}
export const zFacetRemoval = z.object({ removed: z.boolean(), usedBy: zCount }) satisfies z.ZodType<FacetRemoval>;

/** One entry of the studio's catalogue list. */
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
export const zStudioItem = z.object({
  id: z.string(),
  title: z.string(),
  kind: zItemKind,
  status: zItemStatus,
  clientName: z.string().nullable(),
  summary: z.string().nullable(),
  versionNo: z.int().nonnegative(),
  hasMedia: z.boolean(),
  coverUrl: z.string().nullable(),
  versionId: z.string().nullable(),
  presentationArtifactId: z.string().nullable(),
  updatedAt: z.string(),
}) satisfies z.ZodType<StudioItem>;

export const zStudioItemList = z.object({ total: zCount, items: z.array(zStudioItem) });

/** A version opened after the current one: reps keep the current one until this is published with a playable file. */
export interface OpenVersion extends VersionRef {
  playableArtifacts: number;
}
export const zOpenVersion = zVersionRef.extend({ playableArtifacts: zCount }) satisfies z.ZodType<OpenVersion>;

export interface StudioItemDetail extends LibraryItem {
  coverUrl: string | null;
  /** An older server leaves this out; readers then count the current version's artifacts. */
  playableArtifacts?: number;
  /** An older server leaves this out: it made every new version current at once. */
  openVersion?: OpenVersion | null;
}
export const zStudioItemDetail = zLibraryItem.extend({
  coverUrl: z.string().nullable(),
  playableArtifacts: zCount.optional(),
  openVersion: zOpenVersion.nullable().optional(),
}) satisfies z.ZodType<StudioItemDetail>;

const zBoardItemRef = z.object({ id: z.string(), title: z.string(), kind: zItemKind });
type BoardItemRef = z.output<typeof zBoardItemRef>;

/** The studio's attention board. */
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
export const zStudioBoard = z.object({
  revision: z.int(),
  counts: z.object({ total: zCount, published: zCount, draft: zCount, archived: zCount, superseded: zCount }),
  missingSignals: z.array(zBoardItemRef),
  unplayable: z.array(
    zBoardItemRef.extend({ reason: z.enum(["no-upload", "unfinished-upload"]), filename: z.string().nullable() }),
  ),
  processing: z.object({ pending: zCount, uploaded: zCount, failed: zCount, derivationFailed: zCount }),
  derivationsInFlight: z.array(
    z.object({
      itemId: z.string(),
      title: z.string(),
      kind: zItemKind,
      sourceFilename: z.string().nullable(),
      missing: z.array(zArtifactRole),
    }),
  ),
  pendingUploads: z.array(
    z.object({
      id: z.string(),
      filename: z.string(),
      bytes: zCount,
      startedAt: z.string(),
      itemId: z.string(),
      itemTitle: z.string(),
      kind: zItemKind,
    }),
  ),
  failedArtifacts: z.array(z.object({ id: z.string(), filename: z.string(), itemTitle: z.string(), error: z.string().nullable() })),
  mostShown: z.array(z.object({ itemId: z.string(), title: z.string(), shows: zCount, avgDwellMs: z.number().nonnegative() })),
  lastPublishAt: z.string().nullable(),
}) satisfies z.ZodType<StudioBoard>;

export const zItemSaved = z.object({ id: z.string(), status: zItemStatus });
export const zItemArchived = z.object({ archived: z.boolean() });
export const zItemCreated = z.object({ id: z.string(), title: z.string() });
export const zVersionCreated = z.object({ id: z.string(), versionNo: z.int().positive() });

export interface UploadTicket {
  artifactId: string;
  storageKey: string;
  /** A signed address at which storage accepts one PUT of the file. */
  uploadUrl: string;
}
export const zUploadTicket = z.object({ artifactId: z.string(), storageKey: z.string(), uploadUrl: z.string() }) satisfies z.ZodType<UploadTicket>;

/** What storage says of a file it took, checked against what the upload announced. */
export const zStoredUpload = z.object({ id: z.string(), sizeBytes: zCount, checksumSha256: z.string() });
export const zArtifactCommitted = z.object({ id: z.string(), status: z.string() });

/** A person, as the studio's team list shows them. */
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
export const zStudioUser = zSessionAccount.extend({
  active: z.boolean(),
  createdAt: z.string(),
  lastLoginAt: z.string().nullable(),
}) satisfies z.ZodType<StudioUser>;

export const zStudioUserList = z.object({ users: z.array(zStudioUser) });
export const zAccountCreated = z.object({ id: z.string() });
export const zAccessChanged = z.object({ id: z.string(), active: z.boolean() });
export const zAccountRemoved = z.object({ id: z.string(), name: z.string(), email: z.string(), devicesRemoved: zCount });
export const zPasswordReset = z.object({ id: z.string(), devicesSignedOut: zCount });
