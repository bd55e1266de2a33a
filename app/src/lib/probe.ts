import { NO_MEASUREMENTS, kindForFile, type ItemKind, type Measurements } from "@orvane/shared";
import { openPdf } from "./deck/pdf.ts";

/** A 4 GB master on a slow disk may take a while to show its header, but not for ever. */
export const PROBE_TIMEOUT_MS = 30_000;

function kept(reading: number): number | null {
  return Number.isFinite(reading) && reading > 0 ? Math.round(reading) : null;
}

/**
 * An infinite duration (an index at the end of the file) and 0 × 0 dimensions (a codec
 * this web view cannot decode) are no readings: passing them on would make the server
 * refuse the commit of a perfectly good file.
 */
export function measurementsFromMediaMetadata(durationSeconds: number, width: number, height: number): Measurements {
  const seconds = kept(durationSeconds) === null ? null : durationSeconds;
  return {
    durationMs: seconds === null ? null : Math.round(seconds * 1000),
    width: kept(width),
    height: kept(height),
    pageCount: null,
  };
}

export function measurementsFromImage(naturalWidth: number, naturalHeight: number): Measurements {
  return { durationMs: null, width: kept(naturalWidth), height: kept(naturalHeight), pageCount: null };
}

export function measurementsFromPageCount(pageCount: number | null): Measurements {
  return { durationMs: null, width: null, height: null, pageCount: pageCount === null ? null : kept(pageCount) };
}

/**
 * Learns what this machine can about a file before it is uploaded. Never fails: a file
 * whose header cannot be read is still worth uploading, and the server measures it later.
 */
export async function measureFile(file: File, kind?: ItemKind): Promise<Measurements> {
  const fileKind = kind ?? kindForFile(file.name, file.type);
  // A PPTX or Keynote master gets its page count on the server, which converts it to PDF.
  const readable = fileKind === "video" || fileKind === "image" || (fileKind === "deck" && /\.pdf$/i.test(file.name));
  if (!readable) return NO_MEASUREMENTS;
  // An object address lets the readers stream the file from disk instead of loading it.
  const address = URL.createObjectURL(file);
  try {
    if (fileKind === "video") return await withinProbeTime(readVideo(address));
    if (fileKind === "image") return await withinProbeTime(readImage(address));
    return await readPageCount(address);
  } catch {
    return NO_MEASUREMENTS;
  } finally {
    URL.revokeObjectURL(address);
  }
}

async function withinProbeTime(reading: Promise<Measurements>): Promise<Measurements> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_resolve, reject) => {
    timer = setTimeout(() => reject(new Error("Reading the file took too long")), PROBE_TIMEOUT_MS);
  });
  try {
    return await Promise.race([reading, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

async function readVideo(address: string): Promise<Measurements> {
  const video = document.createElement("video");
  // Metadata only, muted: measuring must not decode frames or make a sound.
  video.muted = true;
  video.preload = "metadata";
  try {
    await new Promise<void>((resolve, reject) => {
      video.onloadedmetadata = () => resolve();
      video.onerror = () => reject(new Error("This file could not be read as a video"));
      video.src = address;
    });
    return measurementsFromMediaMetadata(video.duration, video.videoWidth, video.videoHeight);
  } finally {
    video.onloadedmetadata = null;
    video.onerror = null;
    video.removeAttribute("src");
  }
}

async function readImage(address: string): Promise<Measurements> {
  const image = new Image();
  try {
    await new Promise<void>((resolve, reject) => {
      image.onload = () => resolve();
      image.onerror = () => reject(new Error("This file could not be read as an image"));
      image.src = address;
    });
    return measurementsFromImage(image.naturalWidth, image.naturalHeight);
  } finally {
    image.onload = null;
    image.onerror = null;
  }
}

async function readPageCount(address: string): Promise<Measurements> {
  const deck = await openPdf(address);
  try {
    return measurementsFromPageCount(deck.pageCount);
  } finally {
    await deck.destroy();
  }
}
