import { z } from "zod";

// Answers of the library server that the application hands on to the shell or shows as counts,
// defined once for the server that writes them and the application that reads them.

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
