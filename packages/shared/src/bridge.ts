import { z } from "zod";
import type { KeyAction } from "./keymap.ts";

// The records that cross the bridge between a window's page and the shell. The bridge carries
// JSON text, so the compiler cannot see the other side: each record has a rule beside it, and the
// page checks every answer and event against it before anything relies on the fields. Unknown keys
// are let through, so a newer shell that adds a field does not break an older page.

const zCount = z.number().int().nonnegative();

/** The rule of one record; what the page checks an answer or an event payload with. */
export type BridgeRule<T> = z.ZodType<T>;

/** A secret: text, or null when nothing is stored under the name. */
export const zStoredText = z.string().nullable();

/**
 * The laptop's record as the shell keeps it. Each part is the JSON value the page wrote, handed
 * back as it is rather than as a string of it, or null before its first write. `record` is the
 * single text of earlier builds, there only while no part has been written.
 */
export interface StoredRecord {
  catalogue: unknown;
  library: unknown;
  accounts: unknown;
  record: string | null;
}
export const zStoredRecord = z.object({
  catalogue: z.unknown().nullable(),
  library: z.unknown().nullable(),
  accounts: z.unknown().nullable(),
  record: z.string().nullable(),
}) satisfies z.ZodType<StoredRecord>;

/** The parts to replace, each as its JSON text; null keeps what is stored. Written all or none. */
export interface RecordPartTexts {
  catalogue: string | null;
  library: string | null;
  accounts: string | null;
}
export const zRecordPartTexts = z.object({
  catalogue: z.string().nullable(),
  library: z.string().nullable(),
  accounts: z.string().nullable(),
}) satisfies z.ZodType<RecordPartTexts>;

export const zSha256Hex = z.string().regex(/^[0-9a-f]{64}$/, "expected 64 lowercase hexadecimal digits");

/** One file this machine holds. */
export interface StoredBlob {
  itemId: string;
  versionId: string;
  artifactId: string;
  /** Opaque handle to the bytes: an absolute file path on the desktop. */
  handle: string;
  sizeBytes: number;
  /** SHA-256 of the file, 64 lowercase hexadecimal digits. */
  checksumSha256: string;
  mime: string;
  filename: string;
  /** Opaque: whole seconds since the epoch on the desktop, ISO 8601 in a browser. */
  verifiedAt: string;
}
export const zStoredBlob = z.object({
  itemId: z.string(),
  versionId: z.string(),
  artifactId: z.string(),
  handle: z.string(),
  sizeBytes: zCount,
  checksumSha256: z.string(),
  mime: z.string(),
  filename: z.string(),
  verifiedAt: z.string(),
}) satisfies z.ZodType<StoredBlob>;

/** What to fetch and how to check it before anything is stored. */
export interface DownloadRequest {
  itemId: string;
  versionId: string;
  artifactId: string;
  url: string;
  /** Expected size, for progress figures only; a negative value counts as 0. */
  totalBytes: number;
  /** Compared as exact text with the computed lowercase hex. */
  checksumSha256: string;
  mime: string;
  filename: string;
  /** A thumbnail fetched after the main payload; its failure never fails the download. */
  thumbnailUrl?: string | null;
}
export const zDownloadRequest = z.object({
  itemId: z.string(),
  versionId: z.string(),
  artifactId: z.string(),
  url: z.string(),
  totalBytes: z.number().int(),
  checksumSha256: z.string(),
  mime: z.string(),
  filename: z.string(),
  thumbnailUrl: z.string().nullable().optional(),
}) satisfies z.ZodType<DownloadRequest>;

export interface DownloadOutcome {
  blob: StoredBlob;
  /** Handle of the stored thumbnail, or null when there is none. */
  thumbnailHandle: string | null;
}
export const zDownloadOutcome = z.object({
  blob: zStoredBlob,
  thumbnailHandle: z.string().nullable(),
}) satisfies z.ZodType<DownloadOutcome>;

/** What deleting everything for one item removed. */
export interface LocalPurge {
  files: number;
  bytes: number;
  /**
   * Files whose deletion failed (most likely held open by a player). While this is not zero the
   * caller keeps the item's records, because they are the only thing still naming the file.
   */
  filesLeft: number;
}
export const zLocalPurge = z.object({ files: zCount, bytes: zCount, filesLeft: zCount }) satisfies z.ZodType<LocalPurge>;

/** The phases of one transfer, in the order they happen. */
export const DOWNLOAD_PHASES = ["connecting", "downloading", "verifying", "storing"] as const;
export type DownloadPhase = (typeof DOWNLOAD_PHASES)[number];
export const zDownloadPhase = z.enum(DOWNLOAD_PHASES);

/** Payload of the "download-progress" event: the progress of the transfer named by `key`. */
export interface DownloadProgressEvent {
  /** The transfer key: item id and version id joined by ":". */
  key: string;
  phase: DownloadPhase;
  bytesDone: number;
  totalBytes: number;
}
export const zDownloadProgressEvent = z.object({
  key: z.string(),
  phase: zDownloadPhase,
  bytesDone: zCount,
  totalBytes: zCount,
}) satisfies z.ZodType<DownloadProgressEvent>;

/**
 * Payload of the "file-hash-progress" event: how far the shell got hashing the chosen file
 * `sha256_file` named by its `name` and `size`.
 */
export interface FileHashProgressEvent {
  name: string;
  size: number;
  hashedBytes: number;
}
export const zFileHashProgressEvent = z.object({
  name: z.string(),
  size: zCount,
  hashedBytes: zCount,
}) satisfies z.ZodType<FileHashProgressEvent>;

/** A build the update site offers. */
export interface PublishedBuild {
  version: string;
  notes: string | null;
  /** Absolute address of the installer. */
  url: string;
  /** Expected SHA-256 of the installer, lowercase hex. */
  sha256: string;
  bytes: number;
}
export const zPublishedBuild = z.object({
  version: z.string(),
  notes: z.string().nullable(),
  url: z.string(),
  sha256: z.string(),
  bytes: zCount,
}) satisfies z.ZodType<PublishedBuild>;

/** Who brings a new release: the app's own download, or the system's updates from the site's apt repository. */
export type UpdateChannel = "self" | "system";

export interface UpdateCheck {
  /** Version of the running build. */
  running: string;
  build: PublishedBuild | null;
  /** Why there is nothing to compare, for diagnosis only; null when `build` is present. */
  unavailable: string | null;
  channel: UpdateChannel;
}
export const zUpdateCheck = z.object({
  running: z.string(),
  build: zPublishedBuild.nullable(),
  unavailable: z.string().nullable(),
  channel: z.enum(["self", "system"]),
}) satisfies z.ZodType<UpdateCheck>;

export interface UpdateOutcome {
  /**
   * "installer": installed over the running installation; "system": brought by the system's
   * updates; "disk-image": opened for a manual install.
   */
  kind: "installer" | "system" | "disk-image";
  filename: string;
  /** Where the verified file was put. */
  path: string;
}
export const zUpdateOutcome = z.object({
  kind: z.enum(["installer", "system", "disk-image"]),
  filename: z.string(),
  path: z.string(),
}) satisfies z.ZodType<UpdateOutcome>;

export const STAGE_KINDS = ["video", "image", "deck"] as const;
export type StageKind = (typeof STAGE_KINDS)[number];

/** Everything the Stage window shows; its only input. */
export interface StageState {
  blank: boolean;
  kind: StageKind | null;
  itemId: string | null;
  title: string | null;
  /** Resolved address of the media. */
  url: string | null;
  mime: string | null;
  pageCount: number | null;
  /** Current deck page, from 1; shared because the cockpit in another window turns the pages. */
  deckPage: number;
  cueInMs: number | null;
  cueOutMs: number | null;
  /** The bytes on disk are superseded; the Stage shows a warning chip. */
  stale: boolean;
  /** The entry after this one, when it is on the laptop: the Stage readies it, unseen, before Next. */
  next?: StageNext;
  /**
   * A video linked from the deck's page, which the rep started from the cockpit: the Stage plays
   * it alone in place of the page, and the cockpit drives it.
   */
  link?: string;
}

export interface StageNext {
  kind: StageKind;
  url: string;
}
export const zStageNext = z.object({ kind: z.enum(STAGE_KINDS), url: z.string() }) satisfies z.ZodType<StageNext>;

export const zStageState = z.object({
  blank: z.boolean(),
  kind: z.enum(STAGE_KINDS).nullable(),
  itemId: z.string().nullable(),
  title: z.string().nullable(),
  url: z.string().nullable(),
  mime: z.string().nullable(),
  pageCount: zCount.nullable(),
  deckPage: z.number().int().positive(),
  cueInMs: z.number().nonnegative().nullable(),
  cueOutMs: z.number().nonnegative().nullable(),
  stale: z.boolean(),
  next: zStageNext.optional(),
  link: z.string().optional(),
}) satisfies z.ZodType<StageState>;

export const emptyStageState: Readonly<StageState> = Object.freeze({
  blank: true,
  kind: null,
  itemId: null,
  title: null,
  url: null,
  mime: null,
  pageCount: null,
  deckPage: 1,
  cueInMs: null,
  cueOutMs: null,
  stale: false,
});

/** What the cockpit asks of the video on the Stage; the "stage-video" event, main window to Stage. */
export type StageVideoCommand =
  | { action: "play" | "pause" | "mute" | "unmute"; url: string }
  | { action: "seek"; url: string; seconds: number };
export const zStageVideoCommand = z.discriminatedUnion("action", [
  z.object({ action: z.enum(["play", "pause", "mute", "unmute"]), url: z.string() }),
  z.object({ action: z.literal("seek"), url: z.string(), seconds: z.number().nonnegative() }),
]) satisfies z.ZodType<StageVideoCommand>;

/** A point or a region of the asset as drawn, in fractions (0 to 1) of its width and height. */
const zFraction = z.number().min(0).max(1);

/** A region of a picture or a deck page, in fractions of the asset as drawn. */
export interface StageRegion {
  left: number;
  top: number;
  width: number;
  height: number;
}
export const zStageRegion = z.object({
  left: zFraction,
  top: zFraction,
  width: z.number().positive().max(1),
  height: z.number().positive().max(1),
}) satisfies z.ZodType<StageRegion>;

/**
 * Where the rep points on the Stage; the "stage-pointer" event, main window to Stage. Drawn inside
 * the Stage page, so a meeting tool that shares only that window carries it.
 */
export interface StagePointer {
  /** The address pointed at; a pointer sent just before a move belongs to the last asset. */
  url: string;
  /** The point in fractions of the asset as drawn; null hides the pointer. */
  at: { x: number; y: number } | null;
  /** The region of a picture or a deck page drawn large; null draws the asset whole. */
  zoom: StageRegion | null;
}
export const zStagePointer = z.object({
  url: z.string(),
  at: z.object({ x: zFraction, y: zFraction }).nullable(),
  zoom: zStageRegion.nullable(),
}) satisfies z.ZodType<StagePointer>;

/** The Stage's own video as its element reports it. */
export interface StageVideoReport {
  playing: boolean;
  silent: boolean;
  positionSeconds: number;
  /** 0 until the metadata is read. */
  lengthSeconds: number;
  /** Error name of a refused start ("NotAllowedError"), or null. */
  refusal: string | null;
}
export const zStageVideoReport = z.object({
  playing: z.boolean(),
  silent: z.boolean(),
  positionSeconds: z.number().nonnegative(),
  lengthSeconds: z.number().nonnegative(),
  refusal: z.string().nullable(),
}) satisfies z.ZodType<StageVideoReport>;

/**
 * What the Stage window saw when it drew its state; the "stage-report" event, Stage to main window.
 * The Stage itself draws no words for the rep, so this is how they reach the cockpit.
 */
export interface StageReport {
  /** The address the report is about; a report about another address is out of date. */
  url: string | null;
  /** Why the asset could not be drawn, as a sentence; null while it draws. */
  assetError: string | null;
  /** Why the last link the rep followed on this asset stayed off the Stage; null when none did. */
  linkRefusal: string | null;
  video: StageVideoReport | null;
}
export const zStageReport = z.object({
  url: z.string().nullable(),
  assetError: z.string().nullable(),
  linkRefusal: z.string().nullable(),
  video: zStageVideoReport.nullable(),
}) satisfies z.ZodType<StageReport>;

export const DISPLAY_BACKENDS = ["x11", "wayland"] as const;
export type DisplayBackend = (typeof DISPLAY_BACKENDS)[number];

/**
 * How presses reach the host while another program has the focus: grabs on the X server, the
 * desktop's shortcuts portal, or not at all (keys work only in our own windows).
 */
export type SystemWideKeys = "x11" | "portal" | "none";

/**
 * Where the rep changes the trigger a desktop gave a system-wide key: a dialog of the desktop's
 * own, which the host can open, or only the desktop's settings.
 */
export type TriggerSettings = "dialog" | "settings";

/** What the desktop allows; the host's answer to `shortcut_support`. */
export interface ShortcutSupport {
  backend: DisplayBackend;
  systemWide: SystemWideKeys;
  /** Null where the keys are ours alone: grabbed on X11, or heard in our windows only. */
  triggerSettings: TriggerSettings | null;
}
export const zShortcutSupport = z.object({
  backend: z.enum(DISPLAY_BACKENDS),
  systemWide: z.enum(["x11", "portal", "none"]),
  triggerSettings: z.enum(["dialog", "settings"]).nullable(),
}) satisfies z.ZodType<ShortcutSupport>;

/** Whether one registered key works while another program, such as the meeting tool, has the focus. */
export interface KeyReach {
  action: ShortcutAction;
  accelerator: string;
  systemWide: boolean;
  /** The keys the desktop assigned, in its own words, when it chose them; null otherwise. */
  trigger: string | null;
}

/** What the desktop allows the registered keys. */
export interface ShortcutReach {
  /** The windowing system the host draws through; null in a browser tab. */
  backend: DisplayBackend | null;
  keys: KeyReach[];
  /** Why the desktop granted none of them, as a sentence; null when nothing went wrong. */
  error: string | null;
  /** Where the desktop lets the rep change the triggers it gave; null when it gives none. */
  triggerSettings: TriggerSettings | null;
}

/**
 * What the desktop's portal gives the keys: the "portal-shortcuts" event, sent after a bind or a
 * list, whenever the desktop changes a trigger, and when it ends the session by itself.
 */
export interface PortalShortcutsEvent {
  /** The keys it granted, each with the trigger it describes for it (null when it names none). */
  keys: { accelerator: string; trigger: string | null }[];
  /** Why it grants nothing (now), as a sentence; null when it answered. */
  error: string | null;
}
export const zPortalShortcutsEvent = z.object({
  keys: z.array(z.object({ accelerator: z.string(), trigger: z.string().nullable() })),
  error: z.string().nullable(),
}) satisfies z.ZodType<PortalShortcutsEvent>;

/** One window as the host sees it. */
export interface StageWindowInfo {
  label: string;
  /** The address the window is actually showing. */
  url: string;
  visible: boolean;
  title: string;
  /** Whether the page inside said it is running; null where nothing can answer. */
  mounted: boolean | null;
  /** The rep or the window manager minimised it: nothing of it is on screen. */
  minimised: boolean;
  /** The monitor it is mostly on, in the host's own order; null where nothing can answer. */
  monitor: number | null;
  /**
   * The desktop keeps a picture of the window while it is covered (a compositing manager runs);
   * without one a meeting tool sharing a covered window sends black or a frozen frame.
   */
  composited: boolean;
  /** The windowing system the host draws it through; null where nothing can answer. */
  backend: DisplayBackend | null;
}
export const zStageWindowInfo = z.object({
  label: z.string(),
  url: z.string(),
  visible: z.boolean(),
  title: z.string(),
  mounted: z.boolean().nullable(),
  minimised: z.boolean(),
  monitor: z.number().int().nonnegative().nullable(),
  composited: z.boolean(),
  backend: z.enum(DISPLAY_BACKENDS).nullable(),
}) satisfies z.ZodType<StageWindowInfo>;

/** What became of the Stage window, as the host tells every window the moment it happens. */
export type StageWindowState = "open" | "minimised" | "closed";
export interface StageWindowEvent {
  state: StageWindowState;
}
export const zStageWindowEvent = z.object({
  state: z.enum(["open", "minimised", "closed"]),
}) satisfies z.ZodType<StageWindowEvent>;

/** A monitor the Stage could fill was plugged in beside a windowed Stage; the move is the rep's to accept. */
export interface StageMonitorEvent {
  monitor: number;
}
export const zStageMonitorEvent = z.object({ monitor: zCount }) satisfies z.ZodType<StageMonitorEvent>;

export interface StageCloseOutcome {
  /** There was a Stage window to close. */
  existed: boolean;
  /** Every window still open afterwards, by label. */
  labels: string[];
}
export const zStageCloseOutcome = z.object({
  existed: z.boolean(),
  labels: z.array(z.string()),
}) satisfies z.ZodType<StageCloseOutcome>;

/** An action whose keys the shell grabs system-wide; the keymap says which. */
export type ShortcutAction = KeyAction;

/** Payload of the shell's "global-shortcut" event: one grabbed key going down or up. */
export interface GlobalShortcutEvent {
  accelerator: string;
  state: "Pressed" | "Released";
}
export const zGlobalShortcutEvent = z.object({
  accelerator: z.string(),
  state: z.enum(["Pressed", "Released"]),
}) satisfies z.ZodType<GlobalShortcutEvent>;

/** The answer of a command that carries nothing. */
export const zNothing = z.null();

/** Bytes as the bridge carries them: an array of whole numbers 0 to 255. */
export const zByteValues = z.array(z.number().int().min(0).max(255));

/**
 * A `DownloadRequest` as `download_artifact` takes it: with the transfer key, and with
 * `thumbnailUrl` sent as null rather than left out.
 */
export const zDownloadCall = zDownloadRequest.extend({ key: z.string(), thumbnailUrl: z.string().nullable() });

interface BridgeCommandRules {
  args: z.ZodObject;
  answer: z.ZodType;
}

const noArgs = z.object({});

/**
 * Every command the shell offers, with the arguments the page sends and the rule its answer is
 * read with. The shell declares the same table on its side; a test on each side compares its own
 * declaration with the committed contract table, so neither can change alone.
 */
export const BRIDGE_COMMANDS = {
  app_restart: { args: z.object({ resume: z.string() }), answer: zNothing },
  blob_delete: { args: z.object({ handle: z.string() }), answer: zNothing },
  blob_delete_item: { args: z.object({ itemId: z.string() }), answer: zLocalPurge },
  blob_list: { args: noArgs, answer: z.array(zStoredBlob) },
  cancel_download: { args: z.object({ key: z.string() }), answer: zNothing },
  close_stage_window: { args: noArgs, answer: zStageCloseOutcome },
  download_artifact: { args: z.object({ request: zDownloadCall }), answer: zDownloadOutcome },
  open_stage_window: { args: noArgs, answer: zNothing },
  portal_shortcut_add: { args: z.object({ accelerator: z.string(), description: z.string() }), answer: zNothing },
  portal_shortcuts_bind: { args: noArgs, answer: zNothing },
  portal_shortcuts_configure: { args: noArgs, answer: zNothing },
  portal_shortcuts_list: { args: noArgs, answer: zNothing },
  portal_shortcuts_release: { args: noArgs, answer: zNothing },
  secret_delete: { args: z.object({ key: z.string() }), answer: zNothing },
  secret_get: { args: z.object({ key: z.string() }), answer: zStoredText },
  secret_set: { args: z.object({ key: z.string(), value: z.string() }), answer: zNothing },
  sha256_file: { args: z.object({ name: z.string(), size: zCount }), answer: zSha256Hex },
  sha256_hex: { args: z.object({ payload: zByteValues }), answer: zSha256Hex },
  shortcut_register: { args: z.object({ accelerator: z.string() }), answer: zNothing },
  shortcut_support: { args: noArgs, answer: zShortcutSupport },
  shortcut_unregister_all: { args: noArgs, answer: zNothing },
  stage_mounted: { args: noArgs, answer: zNothing },
  stage_move_to_monitor: { args: z.object({ monitor: zCount }), answer: zNothing },
  stage_set_fullscreen: { args: z.object({ fullscreen: z.boolean() }), answer: zNothing },
  state_read: { args: noArgs, answer: zStoredRecord },
  state_write: { args: zRecordPartTexts, answer: zNothing },
  update_check: { args: z.object({ baseUrl: z.string() }), answer: zUpdateCheck },
  update_install: { args: z.object({ build: zPublishedBuild }), answer: zUpdateOutcome },
  window_report: { args: noArgs, answer: z.array(zStageWindowInfo) },
  window_set_fullscreen: { args: z.object({ fullscreen: z.boolean() }), answer: zNothing },
} as const satisfies Record<string, BridgeCommandRules>;

export type BridgeCommandName = keyof typeof BRIDGE_COMMANDS;
export type BridgeArgs<C extends BridgeCommandName> = z.input<(typeof BRIDGE_COMMANDS)[C]["args"]>;
export type BridgeAnswer<C extends BridgeCommandName> = z.output<(typeof BRIDGE_COMMANDS)[C]["answer"]>;

/**
 * The events the shell itself sends, with the rule of each payload. "stage-state",
 * "stage-request", "stage-video", "stage-pointer" and "stage-report" go from page to page and the shell passes them
 * on untouched, so they are not part of its contract.
 */
export const SHELL_EVENTS = {
  "download-progress": zDownloadProgressEvent,
  "file-hash-progress": zFileHashProgressEvent,
  "global-shortcut": zGlobalShortcutEvent,
  "portal-shortcuts": zPortalShortcutsEvent,
  "stage-window": zStageWindowEvent,
  "stage-monitor": zStageMonitorEvent,
} as const satisfies Record<string, z.ZodType>;

/**
 * Checks a value that came across the bridge against its record's rule. Fails with one sentence
 * naming what arrived (`what`), the first field that does not fit and why.
 */
export function readBridgeRecord<T>(rule: BridgeRule<T>, value: unknown, what: string): T {
  const parsed = rule.safeParse(value);
  if (parsed.success) return parsed.data;
  const issue = parsed.error.issues[0];
  const field = issue && issue.path.length > 0 ? `${issue.path.map(String).join(".")}: ` : "";
  throw new Error(`${what} is not what this build expects: ${field}${issue?.message ?? "it does not fit"}`);
}
