import { z } from "zod";
import { MAX_GRANTS_PER_REQUEST } from "./answers.ts";
import {
  FACET_FIELD_RULES,
  SIGNAL_FIELD_RULES,
  zArtifactRole,
  zBuyerContext,
  zItemKind,
  zItemStatus,
  zItemTags,
  zRunOfShowArc,
  zUserRole,
} from "./domain.ts";
import { passwordRefusal } from "./password.ts";

/** Refuses with the policy's own sentence; the account rules need a known person and run elsewhere. */
const zNewPassword = z.string().superRefine((value, ctx) => {
  const refusal = passwordRefusal(value);
  if (refusal !== null) ctx.addIssue({ code: "custom", message: refusal });
});

export const zLoginRequest = z.object({
  email: z.email(),
  password: z.string().min(1),
  deviceName: z.string().min(1).max(120),
  platform: z.enum(["windows", "macos", "web"]),
  appVersion: z.string().max(40).optional(),
});
export type LoginRequest = z.output<typeof zLoginRequest>;

export const zRefreshRequest = z.object({ refreshToken: z.string().min(1) });
export type RefreshRequest = z.output<typeof zRefreshRequest>;

export const zChangePasswordRequest = z.object({
  currentPassword: z
    .string({ error: "Enter your current password" })
    .min(1, { error: "Enter your current password" }),
  newPassword: zNewPassword,
});
export type ChangePasswordRequest = z.output<typeof zChangePasswordRequest>;

export const zCreateItemRequest = z.object({
  title: z.string().min(1).max(200),
  kind: zItemKind,
  summary: z.string().max(2000).nullable().default(null),
  clientName: z.string().max(200).nullable().default(null),
  tags: zItemTags.optional(),
});
export type CreateItemRequest = z.output<typeof zCreateItemRequest>;

export const zUpdateItemRequest = z.object({
  title: z.string().min(1).max(200).optional(),
  summary: z.string().max(2000).nullable().optional(),
  clientName: z.string().max(200).nullable().optional(),
  status: zItemStatus.optional(),
  tags: zItemTags.optional(),
});
export type UpdateItemRequest = z.output<typeof zUpdateItemRequest>;

export const zBulkTagRequest = z.object({
  itemIds: z.array(z.string().min(1)).min(1),
  facets: z.object(FACET_FIELD_RULES).partial().optional(),
  signals: z.object(SIGNAL_FIELD_RULES).partial().optional(),
  replace: z.boolean().default(false),
});
export type BulkTagRequest = z.output<typeof zBulkTagRequest>;

export const zCreateVersionRequest = z.object({
  changelog: z.string().min(3).max(1000),
  notifyReps: z.boolean().default(false),
});
export type CreateVersionRequest = z.output<typeof zCreateVersionRequest>;

export const zPresignUploadRequest = z.object({
  itemId: z.string().min(1),
  versionId: z.string().min(1),
  role: zArtifactRole,
  filename: z.string().min(1).max(400),
  mime: z.string().min(3).max(200),
  sizeBytes: z.int().positive(),
  checksumSha256: z.string().regex(/^[0-9a-fA-F]{64}$/, { error: "A checksum is 64 hexadecimal digits" }),
});
export type PresignUploadRequest = z.output<typeof zPresignUploadRequest>;

export const zDownloadGrantsRequest = z.object({
  artifactIds: z.array(z.string().min(1)).min(1).max(MAX_GRANTS_PER_REQUEST),
});

/** A zero passes here on purpose: the measurement merge decides that it means "not measured". */
export const zCommitArtifactRequest = z.object({
  artifactId: z.string().min(1),
  durationMs: z.int().nonnegative().nullable().default(null),
  width: z.int().positive().nullable().default(null),
  height: z.int().positive().nullable().default(null),
  pageCount: z.int().positive().nullable().default(null),
});
export type CommitArtifactRequest = z.output<typeof zCommitArtifactRequest>;

export const zCollectionRequest = z.object({
  title: z.string().min(1).max(200),
  description: z.string().max(1000).nullable().default(null),
  itemIds: z.array(z.string()).default(() => []),
});
export type CollectionRequest = z.output<typeof zCollectionRequest>;

export const zRunOfShowSlotRequest = z.object({
  itemId: z.string().min(1),
  versionId: z.string().nullable().default(null),
  arc: zRunOfShowArc.default("support"),
  objective: z.string().max(300).default(""),
  note: z.string().max(2000).nullable().default(null),
  cueInMs: z.int().nonnegative().nullable().default(null),
  cueOutMs: z.int().nonnegative().nullable().default(null),
  timeBudgetSeconds: z.int().positive().default(180),
});
export type RunOfShowSlotRequest = z.output<typeof zRunOfShowSlotRequest>;

export const zRunOfShowRequest = z.object({
  title: z.string().min(1).max(200),
  targetMinutes: z.int().min(5).max(480).default(30),
  audienceContext: zBuyerContext,
  isTemplate: z.boolean().default(false),
  slots: z.array(zRunOfShowSlotRequest).default(() => []),
});
export type RunOfShowRequest = z.output<typeof zRunOfShowRequest>;

export const zSuggestRunOfShowRequest = z.object({
  context: zBuyerContext,
  maxPerServiceLine: z.int().min(1).max(10).optional(),
  uniqueClients: z.boolean().optional(),
});
export type SuggestRunOfShowRequest = z.output<typeof zSuggestRunOfShowRequest>;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

function textOrNull(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

/**
 * The whole policy, including the rules about the invitee's own name and address, so the
 * password check runs at the level of the body, where those are known.
 */
export const zInviteRepRequest = z
  .object({
    email: z.email({ error: "That is not a valid email address" }),
    name: z
      .string({ error: "A name is required" })
      .min(1, { error: "A name is required" })
      .max(120, { error: "That name is too long" }),
    role: zUserRole.default("rep"),
    password: z.string(),
  })
  .superRefine(
    (body, ctx) => {
      // Runs even when other fields failed, so their raw values may be of any type here.
      const owner = { email: textOrNull(body.email), name: textOrNull(body.name) };
      const refusal = passwordRefusal(body.password, owner);
      if (refusal !== null) ctx.addIssue({ code: "custom", path: ["password"], message: refusal });
    },
    { when: (payload) => isRecord(payload.value) && typeof payload.value.password === "string" },
  );
export type InviteRepRequest = z.output<typeof zInviteRepRequest>;

export const zResetPasswordRequest = z.object({ password: zNewPassword });
export type ResetPasswordRequest = z.output<typeof zResetPasswordRequest>;

/** Ids the server issues are 20 characters; this leaves room for any id a laptop makes, and no more. */
export const MAX_EVENT_ID_LENGTH = 64;
/** An ISO 8601 time with nanoseconds and an offset is 35 characters. */
const MAX_TIMESTAMP_LENGTH = 40;
/** Events in one batch; a laptop queues more and sends them in several. */
export const MAX_EVENTS_PER_BATCH = 200;

const zEventId = (missing: string, name: string) =>
  z
    .string({ error: missing })
    .min(1, { error: missing })
    .max(MAX_EVENT_ID_LENGTH, { error: `${name} is at most ${MAX_EVENT_ID_LENGTH} characters long` });

const zEventTime = (missing: string) => z.string({ error: missing }).max(MAX_TIMESTAMP_LENGTH, { error: missing });

export const zPresentationEventInput = z.object(
  {
    itemId: zEventId("A viewing names the item it showed", "An item id"),
    versionId: zEventId("A version id is text or null", "A version id").nullable().default(null),
    runOfShowId: zEventId("A run-of-show id is text or null", "A run-of-show id").nullable().default(null),
    startedAt: zEventTime("A viewing starts at a date and time"),
    endedAt: zEventTime("A viewing ends at a date and time"),
    dwellMs: z.int({ error: "A viewing lasts a whole number of milliseconds" }).nonnegative({ error: "A viewing lasts a whole number of milliseconds" }),
    repRating: z
      .union([z.literal(1), z.literal(-1)], { error: "A rating is 1, -1 or null" })
      .nullable()
      .default(null),
  },
  { error: "A viewing is an object of fields" },
);
export type PresentationEventInput = z.output<typeof zPresentationEventInput>;

/** What a laptop sends: every event well formed. */
export const zPresentationEventRequest = z.object({ events: z.array(zPresentationEventInput).min(1).max(MAX_EVENTS_PER_BATCH) });
export type PresentationEventRequest = z.output<typeof zPresentationEventRequest>;

/**
 * What the server refuses as a whole: anything that is not a list of events. Each event inside is
 * checked on its own, so one bad event never holds back the others.
 */
export const zPresentationEventBatch = z.object({ events: z.array(z.unknown()).min(1).max(MAX_EVENTS_PER_BATCH) });

export interface BodyRefusal {
  /** Dotted path of the field inside the body, for example `tags.facets.sectors`. */
  path: string;
  message: string;
}

export type BodyValidation<T> = { ok: true; value: T } | { ok: false; refusals: BodyRefusal[] };

export const VALIDATION_FAILED_ERROR = "Request body failed validation";

export interface ValidationFailureBody {
  error: typeof VALIDATION_FAILED_ERROR;
  details: BodyRefusal[];
}

export function refusalsOf(error: z.ZodError): BodyRefusal[] {
  return error.issues.map((issue) => ({ path: issue.path.map(String).join("."), message: issue.message }));
}

export function validateBody<S extends z.ZodType>(schema: S, value: unknown): BodyValidation<z.output<S>> {
  const result = schema.safeParse(value);
  return result.success ? { ok: true, value: result.data } : { ok: false, refusals: refusalsOf(result.error) };
}

export function validationFailureBody(refusals: BodyRefusal[]): ValidationFailureBody {
  return { error: VALIDATION_FAILED_ERROR, details: refusals };
}
