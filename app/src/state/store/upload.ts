import { formatBytes, formatDurationMs, type Measurements } from "@orvane/shared";
import type { ApiClient } from "../../api/client.ts";
import { measureFile } from "../../lib/probe.ts";
import { studioApi } from "../../api/studio.ts";
import type { Platform } from "../../platform/types.ts";

export type UploadPhase = "reading" | "sending";

export interface UploadProgress {
  phase: UploadPhase;
  /** Whole percent 0 to 100, or null when unknown. */
  percent: number | null;
  /** Bytes hashed or sent so far. */
  loaded: number;
  total: number;
}

export interface UploadedArtifact {
  artifactId: string;
  measurements: Measurements;
}

/** What an upload needs of the platform: a hash of the file read where it lies. */
export type FileHashing = Pick<Platform, "sha256File">;

const UNTYPED_FILE = "application/octet-stream";

const wholePercent = (done: number, total: number) => Math.round((done / total) * 100);

/**
 * Sends one master file: measured and hashed here, put straight into storage, then
 * committed. Only a committed artifact reaches reps, so any failure before the commit
 * leaves nothing half-published.
 */
export async function uploadArtifact(
  api: ApiClient,
  platform: FileHashing,
  itemId: string,
  versionId: string,
  file: File,
  onProgress?: (progress: UploadProgress) => void,
): Promise<UploadedArtifact> {
  const total = file.size;
  onProgress?.({ phase: "reading", percent: 0, loaded: 0, total });
  // A probe reads a header and a hash reads every byte; neither's failure depends on the other.
  const measurements = await measureFile(file);
  // The bytes never pass through the library server, so this digest is the only proof
  // that what landed in storage is what this machine read.
  const checksumSha256 = await platform.sha256File(file, (hashed) =>
    onProgress?.({ phase: "reading", percent: total === 0 ? 100 : wholePercent(hashed, total), loaded: hashed, total }),
  );
  const mime = file.type || UNTYPED_FILE;
  const ticket = await studioApi.presignUpload(api, {
    itemId,
    versionId,
    role: "source",
    filename: file.name,
    mime,
    sizeBytes: total,
    checksumSha256,
  });
  await sendToStorage(new URL(ticket.uploadUrl, `${api.baseUrl}/`).href, file, mime, onProgress);
  await studioApi.commitArtifact(api, ticket.artifactId, {
    durationMs: measurements.durationMs,
    width: measurements.width,
    height: measurements.height,
    pageCount: measurements.pageCount,
  });
  return { artifactId: ticket.artifactId, measurements };
}

/**
 * One PUT of the whole file to its signed address. XHR rather than fetch, because only XHR
 * reports upload progress. No time limit here: an hour is a legitimate time for a master
 * over a slow link, so the only clock on the transfer is the server's.
 */
function sendToStorage(
  url: string,
  file: File,
  mime: string,
  onProgress?: (progress: UploadProgress) => void,
): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    const startedAt = Date.now();
    const size = file.size;
    let sent = 0;
    let lastPercent: number | null = null;

    const elapsed = () => formatDurationMs(Date.now() - startedAt);
    const progress = () =>
      `${formatBytes(sent)} of ${formatBytes(size)} (${size === 0 ? 0 : wholePercent(sent, size)}%)`;

    request.upload.onprogress = (event) => {
      if (!event.lengthComputable) return;
      sent = event.loaded;
      const percent = wholePercent(event.loaded, event.total);
      if (percent === lastPercent) return;
      lastPercent = percent;
      onProgress?.({ phase: "sending", percent, loaded: event.loaded, total: event.total });
    };
    request.onload = () => {
      if (request.status >= 200 && request.status < 300) {
        resolve();
        return;
      }
      reject(
        new Error(
          `Storage rejected the upload (${request.status})${storageReason(request.responseText)} — after ${elapsed()}, with ${progress()} sent.`,
        ),
      );
    };
    request.onerror = () =>
      reject(
        new Error(
          `The upload could not reach storage: the connection was lost after ${progress()} sent, ${elapsed()} into the transfer. Nothing was stored, so the file has to go up again.`,
        ),
      );
    request.onabort = () => reject(new Error("The upload was cancelled"));

    request.open("PUT", url);
    request.setRequestHeader("content-type", mime);
    request.send(file);
  });
}

/** Storage's own sentence when it gave one as JSON; never a pasted HTML page. */
function storageReason(responseText: string): string {
  try {
    const body = JSON.parse(responseText) as unknown;
    if (typeof body === "object" && body !== null && "error" in body && typeof body.error === "string" && body.error) {
      return `: ${body.error}`;
    }
  } catch {
    // Not JSON: the status alone says it.
  }
  return "";
}
