import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { hasTool, runTool } from "../services/tools.ts";
import { writePdf, type PdfPage } from "./pdf.ts";

/** drawtext reads ":" and quotes as syntax; demo titles never need them. */
function drawable(text: string): string {
  return text.replace(/[^A-Za-z0-9 .,&-]/g, "");
}

export type DemoCodec = "h264" | "hevc";

/**
 * A few seconds of low-resolution video with a visible title and a running timer, so a person
 * watching the Stage can tell which clip is playing and that it is playing.
 */
export async function makeVideo(folder: string, name: string, title: string, seconds: number, colour: string, codec: DemoCodec = "h264"): Promise<string> {
  const file = join(folder, name);
  const video = codec === "hevc"
    ? ["-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-tag:v", "hvc1"]
    : ["-c:v", "libx264", "-preset", "veryfast"];
  await runTool("ffmpeg", [
    "-v", "error", "-y",
    "-f", "lavfi", "-i", `color=c=${colour}:s=640x360:d=${seconds}:r=24`,
    "-f", "lavfi", "-i", `sine=frequency=440:duration=${seconds}`,
    "-vf",
    `drawtext=text='${drawable(title)}':fontcolor=white:fontsize=34:x=(w-tw)/2:y=h/3,` +
      "drawtext=text='%{pts\\:hms}':fontcolor=0xffd166:fontsize=48:x=(w-tw)/2:y=h/2",
    ...video, "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k", "-shortest", "-movflags", "+faststart", file,
  ]);
  return file;
}

export async function makeImage(folder: string, name: string, title: string, colour: string): Promise<string> {
  const file = join(folder, name);
  await runTool("ffmpeg", [
    "-v", "error", "-y",
    "-f", "lavfi", "-i", `gradients=s=1280x720:c0=${colour}:c1=0x0b0f14:d=1:r=1`,
    "-vf", `drawtext=text='${drawable(title)}':fontcolor=white:fontsize=56:x=(w-tw)/2:y=(h-th)/2`,
    "-frames:v", "1", file,
  ]);
  return file;
}

export async function makeDeck(folder: string, name: string, pages: PdfPage[]): Promise<string> {
  const file = join(folder, name);
  await writeFile(file, writePdf(pages));
  return file;
}

export function canMakeMedia(): boolean {
  return hasTool("ffmpeg");
}
