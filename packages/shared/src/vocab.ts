import { z } from "zod";

export const SECTORS = [
  "real-estate",
  "events-activations",
  "immersive-transformation",
  "sports",
  "entertainment",
  "healthcare",
  "education-training",
  "web3",
  "tourism-hospitality",
  "marketing-ad-creative",
  "defence",
  "other",
] as const;
export type Sector = (typeof SECTORS)[number];

export const SERVICE_LINES = [
  "ai-digital-twins",
  "spatial-computing",
  "custom-ai-solutions",
  "xr-experiences",
  "immersive-environments",
  "gamification-engagement",
  "metaverse-virtual-ecosystems",
  "blockchain-development",
  "virtual-studio",
] as const;
export type ServiceLine = (typeof SERVICE_LINES)[number];

/** Fuller menu wording for the shipped service lines; filters and chips use `humanize`. */
export const SERVICE_LINE_DISPLAY: Readonly<Record<ServiceLine, string>> = {
  "ai-digital-twins": "AI-Powered Digital Twins",
  "spatial-computing": "Spatial Computing",
  "custom-ai-solutions": "Custom AI Solutions",
  "xr-experiences": "XR Experiences (AR/VR/MR)",
  "immersive-environments": "Immersive Environments & Installations",
  "gamification-engagement": "Gamification & Engagement Platforms",
  "metaverse-virtual-ecosystems": "Metaverse & Virtual Ecosystems",
  "blockchain-development": "Blockchain Development",
  "virtual-studio": "Virtual Studio",
};

export const REGIONS = ["saudi-arabia", "uae", "gcc-other", "usa", "europe", "apac", "global"] as const;
export type Region = (typeof REGIONS)[number];

export const DELIVERY_TYPES = [
  "interactive-experience",
  "virtual-tour",
  "metaverse-platform",
  "ai-product",
  "installation",
  "film-animation",
  "simulation",
  "configurator",
  "data-platform",
] as const;
export type DeliveryType = (typeof DELIVERY_TYPES)[number];

export const PROJECT_SCALES = [
  "single-unit",
  "building",
  "community",
  "city-mega-project",
  "national-program",
  "brand-campaign",
] as const;
export type ProjectScale = (typeof PROJECT_SCALES)[number];

export const CLIENT_TYPES = [
  "government",
  "developer",
  "enterprise",
  "brand",
  "agency",
  "education",
  "healthcare-provider",
  "sports-club",
] as const;
export type ClientType = (typeof CLIENT_TYPES)[number];

export const AUDIENCE_FITS = ["c-suite", "technical", "procurement", "creative", "end-user"] as const;
export type AudienceFit = (typeof AUDIENCE_FITS)[number];

export const BUDGET_BANDS = ["under-50k", "50k-150k", "150k-500k", "500k-1m", "1m-plus"] as const;
export type BudgetBand = (typeof BUDGET_BANDS)[number];

export const OBJECTIONS = [
  "budget",
  "timeline",
  "roi-unclear",
  "in-house-capability",
  "trust-reference",
  "tech-risk",
  "scope-creep",
  "engagement-uncertain",
] as const;
export type Objection = (typeof OBJECTIONS)[number];

export const PROJECT_STAGES = ["pre-launch", "construction", "pre-sales", "post-handover", "operating"] as const;
export type ProjectStage = (typeof PROJECT_STAGES)[number];

export const FACET_VALUE_MAX_LENGTH = 48;
const FACET_VALUE_PATTERN = /^[a-z0-9]+(-[a-z0-9]+)*$/;
const FACET_VALUE_MESSAGE = "A facet value is lowercase words joined by dashes";

/** Extendable facets are checked by shape, not against a list, so workspace-added values pass. */
export const zFacetValue = z
  .string({ error: FACET_VALUE_MESSAGE })
  .min(1, { error: FACET_VALUE_MESSAGE })
  .max(FACET_VALUE_MAX_LENGTH, { error: FACET_VALUE_MESSAGE })
  .regex(FACET_VALUE_PATTERN, { error: FACET_VALUE_MESSAGE });

export const zSector = z.enum(SECTORS);
export const zServiceLine = z.enum(SERVICE_LINES);
export const zRegion = z.enum(REGIONS);
export const zDeliveryType = z.enum(DELIVERY_TYPES);
export const zProjectScale = z.enum(PROJECT_SCALES);
export const zClientType = z.enum(CLIENT_TYPES);
export const zAudienceFit = z.enum(AUDIENCE_FITS);
export const zBudgetBand = z.enum(BUDGET_BANDS);
export const zObjection = z.enum(OBJECTIONS);
export const zProjectStage = z.enum(PROJECT_STAGES);

/** Underscores are deliberately not separators: role names have their own labels. */
export function humanize(slug: string): string {
  return slug
    .split("-")
    .map((part) => (part.length <= 3 ? part.toUpperCase() : part.charAt(0).toUpperCase() + part.slice(1)))
    .join(" ");
}

function labelsOf<T extends string>(values: readonly T[]): Readonly<Record<T, string>> {
  return Object.fromEntries(values.map((value) => [value, humanize(value)])) as Record<T, string>;
}

export const SECTOR_LABELS = labelsOf(SECTORS);
export const SERVICE_LINE_LABELS = labelsOf(SERVICE_LINES);

/**
 * Values are compared exactly, so "Hospitality  " and "hospitality" must become the same
 * slug before they are stored, or they would silently split one sector in two.
 */
export function slugifyFacetValue(text: string): string {
  const slug = text
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
  return slug.slice(0, FACET_VALUE_MAX_LENGTH).replace(/-+$/, "");
}

export type SignalKind = "score" | "multi" | "text";

export type SignalFieldKey =
  | "crowdPleaser"
  | "dealCloser"
  | "wowFactor"
  | "technicalDepth"
  | "audienceFit"
  | "answersObjection"
  | "budgetBand"
  | "showWhen"
  | "avoidWhen";

export interface SignalFieldDescriptor {
  key: SignalFieldKey;
  label: string;
  kind: SignalKind;
  /** Score fields only: the top of the scale. */
  scale?: number;
  /** Multi fields only: the vocabulary offered. */
  options?: readonly string[];
  usedInMatching: boolean;
  help: string;
}

export const SIGNAL_FIELDS: readonly SignalFieldDescriptor[] = [
  {
    key: "crowdPleaser",
    label: "Crowd pleaser",
    kind: "score",
    scale: 5,
    usedInMatching: true,
    help: "How reliably this lands with a general room. 5 = never fails.",
  },
  {
    key: "dealCloser",
    label: "Deal closer",
    kind: "score",
    scale: 5,
    usedInMatching: true,
    help: "How often this is the thing that actually moves a deal forward.",
  },
  {
    key: "wowFactor",
    label: "Wow factor",
    kind: "score",
    scale: 5,
    usedInMatching: true,
    help: "Pure spectacle. High for openers, irrelevant for depth.",
  },
  {
    key: "technicalDepth",
    label: "Technical depth",
    kind: "score",
    scale: 5,
    usedInMatching: true,
    help: "How much engineering substance there is to talk through.",
  },
  {
    key: "audienceFit",
    label: "Audience fit",
    kind: "multi",
    options: AUDIENCE_FITS,
    usedInMatching: true,
    help: "Which audiences this genuinely works for.",
  },
  {
    key: "answersObjection",
    label: "Answers objection",
    kind: "multi",
    options: OBJECTIONS,
    usedInMatching: true,
    help: "Which objections this asset visibly defuses.",
  },
  {
    key: "budgetBand",
    label: "Budget band",
    kind: "multi",
    options: BUDGET_BANDS,
    usedInMatching: true,
    help: "Which budget band this asset sets expectations for.",
  },
  {
    key: "showWhen",
    label: "Show when",
    kind: "text",
    usedInMatching: false,
    help: "One line, shown in the cockpit. When to reach for this.",
  },
  {
    key: "avoidWhen",
    label: "Avoid when",
    kind: "text",
    usedInMatching: false,
    help: "One line, shown in the cockpit. When this backfires.",
  },
];

export const SCORE_SIGNAL_KEYS = ["crowdPleaser", "dealCloser", "wowFactor", "technicalDepth"] as const;
export type ScoreSignalKey = (typeof SCORE_SIGNAL_KEYS)[number];
export const TEXT_SIGNAL_KEYS = ["showWhen", "avoidWhen"] as const;
export type TextSignalKey = (typeof TEXT_SIGNAL_KEYS)[number];

export const FACET_KEYS = ["sectors", "serviceLines", "regions"] as const;
export type FacetKey = (typeof FACET_KEYS)[number];

export const FACET_LABELS: Readonly<Record<FacetKey, string>> = {
  sectors: "Sector",
  serviceLines: "Service line",
  regions: "Region",
};

export const BUILT_IN_FACETS: Readonly<Record<FacetKey, readonly string[]>> = {
  sectors: SECTORS,
  serviceLines: SERVICE_LINES,
  regions: REGIONS,
};

/** The values a workspace added to each extendable facet; shipped values are never in it. */
export type AddedFacets = Record<FacetKey, string[]>;

export function emptyAddedFacets(): AddedFacets {
  return { sectors: [], serviceLines: [], regions: [] };
}

export function isFacetKey(text: string): text is FacetKey {
  return (FACET_KEYS as readonly string[]).includes(text);
}

export interface FacetOption {
  value: string;
  count: number;
  added: boolean;
}

/**
 * Values items still carry come last so that a value dropped from the vocabulary stays
 * visible in the editor; otherwise it would be a tag nobody can see or remove.
 */
export function facetVocabulary(
  key: FacetKey,
  added: readonly string[] | null = [],
  inUse: readonly string[] | null = [],
): string[] {
  const seen = new Set<string>();
  const offered: string[] = [];
  for (const value of [...(BUILT_IN_FACETS[key] ?? []), ...(added ?? []), ...(inUse ?? [])]) {
    if (value === "" || seen.has(value)) continue;
    seen.add(value);
    offered.push(value);
  }
  return offered;
}

export type FacetCounts = ReadonlyMap<string, number> | Readonly<Record<string, number>>;

function countEntries(counts: FacetCounts | null): [string, number][] {
  if (counts instanceof Map) return [...counts.entries()];
  return Object.entries(counts ?? {});
}

export function facetOptions(
  key: FacetKey,
  added: readonly string[] | null = [],
  counts: FacetCounts | null = new Map(),
): FacetOption[] {
  const countOf = new Map(countEntries(counts));
  const addedSet = new Set(added ?? []);
  return facetVocabulary(key, added, [...countOf.keys()]).map((value) => {
    const count = countOf.get(value) ?? 0;
    return { value, count: Number.isFinite(count) && count > 0 ? count : 0, added: addedSet.has(value) };
  });
}

/** An applied chip stays clickable so a filter can always be switched off again. */
export function isFacetOptionPickable(option: FacetOption, applied: boolean): boolean {
  return applied || option.count > 0;
}
