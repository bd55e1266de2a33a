import { z } from "zod";
import {
  zAudienceFit,
  zBudgetBand,
  zClientType,
  zDeliveryType,
  zFacetValue,
  zObjection,
  zProjectScale,
  zProjectStage,
} from "./vocab.ts";

/** ISO 8601 text in UTC, for example 2026-03-01T09:30:00.000Z. */
export type Timestamp = string;

export const ITEM_KINDS = ["video", "image", "deck"] as const;
export type ItemKind = (typeof ITEM_KINDS)[number];
export const zItemKind = z.enum(ITEM_KINDS);

export const ITEM_STATUSES = ["draft", "published", "superseded", "archived"] as const;
export type ItemStatus = (typeof ITEM_STATUSES)[number];
export const zItemStatus = z.enum(ITEM_STATUSES);

/** "Removed" rather than "Archived": people look for what they removed under the word for what they did. */
export const ITEM_STATUS_LABELS: Readonly<Record<ItemStatus, string>> = {
  draft: "Draft",
  published: "Live",
  superseded: "Superseded",
  archived: "Removed",
};

export const ARTIFACT_ROLES = ["source", "proxy", "rendition", "thumbnail", "poster"] as const;
export type ArtifactRole = (typeof ARTIFACT_ROLES)[number];
export const zArtifactRole = z.enum(ARTIFACT_ROLES);

export const DOWNLOAD_STATE_VALUES = ["absent", "queued", "downloading", "ready", "failed", "stale"] as const;
export type DownloadStateValue = (typeof DOWNLOAD_STATE_VALUES)[number];

/** Highest first; this is also the order a role picker lists them in. */
export const USER_ROLES = ["super_admin", "admin", "operator", "rep"] as const;
export type UserRole = (typeof USER_ROLES)[number];
export const zUserRole = z.enum(USER_ROLES);

export const RUN_OF_SHOW_ARCS = ["hook", "proof", "depth", "close", "support"] as const;
export type RunOfShowArc = (typeof RUN_OF_SHOW_ARCS)[number];
export const zRunOfShowArc = z.enum(RUN_OF_SHOW_ARCS);

export const DEVICE_STATUSES = ["active", "revoked"] as const;
export type DeviceStatus = (typeof DEVICE_STATUSES)[number];

export interface ArtifactRef {
  id: string;
  role: ArtifactRole;
  filename: string;
  mime: string;
  sizeBytes: number;
  checksumSha256: string;
  durationMs: number | null;
  width: number | null;
  height: number | null;
  pageCount: number | null;
}

export interface VersionRef {
  id: string;
  versionNo: number;
  changelog: string;
  isCurrent: boolean;
  publishedAt: Timestamp | null;
  /** Server order matters: selection takes the first artifact of a role. */
  artifacts: ArtifactRef[];
}

const zMeasurement = z.number().nonnegative().nullable();

export const zArtifactRef = z.object({
  id: z.string(),
  role: zArtifactRole,
  filename: z.string(),
  mime: z.string(),
  sizeBytes: z.int().nonnegative(),
  checksumSha256: z.string(),
  durationMs: zMeasurement,
  width: zMeasurement,
  height: zMeasurement,
  pageCount: zMeasurement,
}) satisfies z.ZodType<ArtifactRef>;

export const zVersionRef = z.object({
  id: z.string(),
  versionNo: z.int(),
  changelog: z.string(),
  isCurrent: z.boolean(),
  publishedAt: z.string().nullable(),
  artifacts: z.array(zArtifactRef),
}) satisfies z.ZodType<VersionRef>;

const zScore = z.int().min(1).max(5).nullable();
const zSignalLine = z.string().max(280).nullable();

/** Field rules without defaults, shared by the whole-record rules and partial (bulk) updates. */
export const SIGNAL_FIELD_RULES = {
  crowdPleaser: zScore,
  dealCloser: zScore,
  wowFactor: zScore,
  technicalDepth: zScore,
  audienceFit: z.array(zAudienceFit),
  answersObjection: z.array(zObjection),
  budgetBand: z.array(zBudgetBand),
  showWhen: zSignalLine,
  avoidWhen: zSignalLine,
};

export const FACET_FIELD_RULES = {
  sectors: z.array(zFacetValue),
  serviceLines: z.array(zFacetValue),
  regions: z.array(zFacetValue),
  deliveryTypes: z.array(zDeliveryType),
  projectScales: z.array(zProjectScale),
  clientTypes: z.array(zClientType),
  years: z.array(z.int().min(2000).max(2100)),
};

export const zItemSignals = z.object({
  crowdPleaser: SIGNAL_FIELD_RULES.crowdPleaser.default(null),
  dealCloser: SIGNAL_FIELD_RULES.dealCloser.default(null),
  wowFactor: SIGNAL_FIELD_RULES.wowFactor.default(null),
  technicalDepth: SIGNAL_FIELD_RULES.technicalDepth.default(null),
  audienceFit: SIGNAL_FIELD_RULES.audienceFit.default(() => []),
  answersObjection: SIGNAL_FIELD_RULES.answersObjection.default(() => []),
  budgetBand: SIGNAL_FIELD_RULES.budgetBand.default(() => []),
  showWhen: SIGNAL_FIELD_RULES.showWhen.default(null),
  avoidWhen: SIGNAL_FIELD_RULES.avoidWhen.default(null),
});
export type ItemSignals = z.output<typeof zItemSignals>;

export const zItemFacets = z.object({
  sectors: FACET_FIELD_RULES.sectors.default(() => []),
  serviceLines: FACET_FIELD_RULES.serviceLines.default(() => []),
  regions: FACET_FIELD_RULES.regions.default(() => []),
  deliveryTypes: FACET_FIELD_RULES.deliveryTypes.default(() => []),
  projectScales: FACET_FIELD_RULES.projectScales.default(() => []),
  clientTypes: FACET_FIELD_RULES.clientTypes.default(() => []),
  years: FACET_FIELD_RULES.years.default(() => []),
});
export type ItemFacets = z.output<typeof zItemFacets>;

export const zItemTags = z.object({ facets: zItemFacets, signals: zItemSignals });
export type ItemTags = z.output<typeof zItemTags>;

/** Shown to the rep as it stands when a typed meeting length is refused. */
const MEETING_MINUTES_MESSAGE = "A meeting runs from 5 to 480 whole minutes";

export const zBuyerContext = z.object({
  sector: zFacetValue.nullable().default(null),
  serviceLine: zFacetValue.nullable().default(null),
  audience: zAudienceFit.nullable().default(null),
  projectStage: zProjectStage.nullable().default(null),
  region: zFacetValue.nullable().default(null),
  budgetBand: zBudgetBand.nullable().default(null),
  objections: z.array(zObjection).default(() => []),
  meetingMinutes: z
    .int({ error: MEETING_MINUTES_MESSAGE })
    .min(5, { error: MEETING_MINUTES_MESSAGE })
    .max(480, { error: MEETING_MINUTES_MESSAGE })
    .default(30),
});
export type BuyerContext = z.output<typeof zBuyerContext>;

export interface LibraryItem {
  id: string;
  title: string;
  kind: ItemKind;
  summary: string | null;
  /** For editorial diversity rules only; never shown on the Stage. */
  clientName: string | null;
  status: ItemStatus;
  tags: ItemTags;
  currentVersion: VersionRef | null;
  updatedAt: Timestamp;
}

export const zLibraryItem = z.object({
  id: z.string(),
  title: z.string(),
  kind: zItemKind,
  summary: z.string().nullable(),
  clientName: z.string().nullable(),
  status: zItemStatus,
  tags: zItemTags,
  currentVersion: zVersionRef.nullable(),
  updatedAt: z.string(),
}) satisfies z.ZodType<LibraryItem>;

export interface Collection {
  id: string;
  title: string;
  description: string | null;
  itemIds: string[];
  updatedAt: Timestamp;
}

export interface RunOfShowSlot {
  id: string;
  orderIndex: number;
  itemId: string;
  versionId: string | null;
  arc: RunOfShowArc;
  objective: string;
  note: string | null;
  cueInMs: number | null;
  cueOutMs: number | null;
  timeBudgetSeconds: number;
}

export interface RunOfShow {
  id: string;
  title: string;
  targetMinutes: number;
  audienceContext: BuyerContext;
  isTemplate: boolean;
  slots: RunOfShowSlot[];
  updatedAt: Timestamp;
}

export interface SuggestedSlot {
  itemId: string;
  arc: RunOfShowArc;
  reason: string;
}

export interface RunOfShowSuggestion {
  slots: SuggestedSlot[];
  notes: string[];
  totalSeconds: number;
  targetSeconds: number;
}

export const zRunOfShowSuggestion = z.object({
  slots: z.array(z.object({ itemId: z.string(), arc: zRunOfShowArc, reason: z.string() })),
  notes: z.array(z.string()),
  totalSeconds: z.number().nonnegative(),
  targetSeconds: z.number().nonnegative(),
}) satisfies z.ZodType<RunOfShowSuggestion>;

export interface ManifestItem {
  itemId: string;
  title: string;
  kind: ItemKind;
  summary: string | null;
  clientName: string | null;
  status: ItemStatus;
  currentVersionId: string;
  versionNo: number;
  changelog: string;
  publishedAt: Timestamp | null;
  updatedAt: Timestamp;
  tags: ItemTags;
  artifacts: ArtifactRef[];
  presentationArtifactId: string;
  payloadBytes: number;
  runtimeMs: number;
}

export interface ManifestRemoval {
  itemId: string;
  title: string;
  purgedAt: Timestamp;
}

export interface CatalogManifest {
  revision: number;
  generatedAt: Timestamp;
  workspaceId: string;
  contentHash: string;
  items: ManifestItem[];
  /** Oldest first; an id stays here for good because a device may be offline for a month. */
  removed: ManifestRemoval[];
}

/** An item of the whole manifest, with its place in the whole manifest's `items`. */
export interface PlacedManifestItem {
  at: number;
  item: ManifestItem;
}

/**
 * What changed in a workspace's catalogue since a revision a device holds, with what the whole
 * manifest at the new revision is known by, so the device can make it from the one it holds.
 */
export interface ManifestDelta {
  /** The revision the device holds, which this starts from. */
  since: number;
  revision: number;
  generatedAt: Timestamp;
  workspaceId: string;
  /** The whole manifest's at `revision`. */
  contentHash: string;
  /** How many items and removals the whole manifest lists, so a device can tell a delta that does not add up. */
  itemCount: number;
  removedCount: number;
  /** Items changed or added since, in the order of the whole manifest. */
  changed: PlacedManifestItem[];
  /** Items no longer listed: unpublished, no longer playable or destroyed. Some were perhaps never listed. */
  unlisted: string[];
  /** Removals recorded since, oldest first. */
  removed: ManifestRemoval[];
}

/** A manifest as a device receives it: an older server may leave out `removed`. */
export type ReceivedManifest = Omit<CatalogManifest, "removed"> & { removed?: ManifestRemoval[] | null };

export const zManifestItem = z.object({
  itemId: z.string(),
  title: z.string(),
  kind: zItemKind,
  summary: z.string().nullable(),
  clientName: z.string().nullable(),
  status: zItemStatus,
  currentVersionId: z.string(),
  versionNo: z.int(),
  changelog: z.string(),
  publishedAt: z.string().nullable(),
  updatedAt: z.string(),
  tags: zItemTags,
  artifacts: z.array(zArtifactRef),
  presentationArtifactId: z.string(),
  payloadBytes: z.int().nonnegative(),
  runtimeMs: z.number().nonnegative(),
}) satisfies z.ZodType<ManifestItem>;

export const zManifestRemoval = z.object({
  itemId: z.string(),
  title: z.string(),
  purgedAt: z.string(),
}) satisfies z.ZodType<ManifestRemoval>;

/** Read as a device receives it, so a manifest of an older server, without `removed`, removes nothing. */
export const zCatalogManifest = z.object({
  revision: z.int(),
  generatedAt: z.string(),
  workspaceId: z.string(),
  contentHash: z.string(),
  items: z.array(zManifestItem),
  removed: z
    .array(zManifestRemoval)
    .nullish()
    .transform((removed) => removed ?? []),
}) satisfies z.ZodType<CatalogManifest>;

export const zManifestDelta = z.object({
  since: z.int(),
  revision: z.int(),
  generatedAt: z.string(),
  workspaceId: z.string(),
  contentHash: z.string(),
  itemCount: z.int().nonnegative(),
  removedCount: z.int().nonnegative(),
  changed: z.array(z.object({ at: z.int().nonnegative(), item: zManifestItem })),
  unlisted: z.array(z.string()),
  removed: z.array(zManifestRemoval),
}) satisfies z.ZodType<ManifestDelta>;

/** The manifest route's answer: a delta when one was asked for and can be given, otherwise the whole manifest. */
export const zManifestAnswer = z.union([zManifestDelta, zCatalogManifest]);

export interface LocalVersionState {
  versionId: string;
  state: DownloadStateValue;
  /** The stored blob's handle, once ready. */
  path?: string;
  bytesDone?: number;
  verifiedAt?: Timestamp | null;
}

export interface LocalLibraryState {
  catalogContentHash: string | null;
  catalogRevision: number;
  versions: Record<string, LocalVersionState>;
  /** Version ids pinned for offline use. */
  pinned: string[];
  lastSyncAt: Timestamp | null;
}

export interface PresentationEvent {
  id?: string;
  deviceId: string;
  itemId: string;
  versionId: string | null;
  runOfShowId: string | null;
  startedAt: Timestamp;
  endedAt: Timestamp;
  dwellMs: number;
  repRating: 1 | -1 | null;
}

export function emptyBuyerContext(meetingMinutes = 30): BuyerContext {
  return {
    sector: null,
    serviceLine: null,
    audience: null,
    projectStage: null,
    region: null,
    budgetBand: null,
    objections: [],
    meetingMinutes,
  };
}

export function emptyLocalState(): LocalLibraryState {
  return { catalogContentHash: null, catalogRevision: 0, versions: {}, pinned: [], lastSyncAt: null };
}

/**
 * Item ids are opaque server strings, so a plain index into the map could hit an inherited
 * property ("constructor") and read it as a version record.
 */
export function localVersionOf(state: LocalLibraryState, itemId: string): LocalVersionState | undefined {
  const versions = state.versions ?? {};
  return Object.hasOwn(versions, itemId) ? versions[itemId] : undefined;
}
