import { z } from "zod";
import { hasTool, runTool } from "./tools.ts";

export interface ProbeReading {
  videoCodec: string | null;
  durationMs: number | null;
  width: number | null;
  height: number | null;
}

const zProbe = z.object({
  streams: z.array(z.object({ codec_type: z.string().optional(), codec_name: z.string().optional(), width: z.number().optional(), height: z.number().optional() })).default([]),
  format: z.object({ duration: z.string().optional() }).default({}),
});

export async function probeMedia(file: string): Promise<ProbeReading | null> {
  if (!hasTool("ffprobe")) return null;
  const output = await runTool("ffprobe", ["-v", "error", "-print_format", "json", "-show_streams", "-show_format", "--", file]);
  const parsed = zProbe.safeParse(JSON.parse(output));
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

export async function pdfPageCount(file: string): Promise<number | null> {
  if (!hasTool("pdfinfo")) return null;
  const output = await runTool("pdfinfo", ["--", file]);
  const match = /^Pages:\s+(\d+)/m.exec(output);
  return match ? Number(match[1]) : null;
}
