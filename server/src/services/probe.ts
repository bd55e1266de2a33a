import { z } from "zod";
import type { Cell, CellLimits } from "./cell.ts";
import { hasTool } from "./tools.ts";

export interface ProbeReading {
  videoCodec: string | null;
  durationMs: number | null;
  width: number | null;
  height: number | null;
}

/** Reading a file's header is quick; a file that makes a reader churn is not a file we can use. */
const READER_LIMITS: CellLimits = { memoryBytes: 1024 ** 3, processes: 32, cpuSeconds: 30, wallMs: 60_000, fileBytes: 1024 ** 2 };

const zProbe = z.object({
  streams: z.array(z.object({ codec_type: z.string().optional(), codec_name: z.string().optional(), width: z.number().optional(), height: z.number().optional() })).default([]),
  format: z.object({ duration: z.string().optional() }).default({}),
});

/** `file` is a path inside the cell. A file the reader cannot measure has no measurements, never a failure. */
export async function probeMedia(cell: Cell, file: string): Promise<ProbeReading | null> {
  if (!hasTool("ffprobe")) return null;
  const outcome = await cell.run("ffprobe", ["-v", "error", "-print_format", "json", "-show_streams", "-show_format", "--", file], READER_LIMITS);
  if (!outcome.ok) return null;
  const parsed = zProbe.safeParse(JSON.parse(outcome.stdout));
  if (!parsed.success) return null;
  const video = parsed.data.streams.find((stream) => stream.codec_type === "video");
  const seconds = Number(parsed.data.format.duration);
  return {
    videoCodec: video?.codec_name ?? null,
    durationMs: Number.isFinite(seconds) ? seconds * 1000 : null,
    width: video?.width ?? null,
    height: video?.height ?? null,
  };
}

export async function pdfPageCount(cell: Cell, file: string): Promise<number | null> {
  if (!hasTool("pdfinfo")) return null;
  const outcome = await cell.run("pdfinfo", ["--", file], READER_LIMITS);
  if (!outcome.ok) return null;
  const match = /^Pages:\s+(\d+)/m.exec(outcome.stdout);
  return match ? Number(match[1]) : null;
}
