import { createHash } from "node:crypto";
import { createReadStream } from "node:fs";
import { readFile, stat } from "node:fs/promises";
import { basename } from "node:path";
import type { Measurements } from "@orvane/shared";
import type { ServerContext } from "../context.ts";
import { commitArtifact, markUploaded, openUpload } from "../services/catalog.ts";

/** Puts a local file into a version the way an upload would: ticket, checked bytes, commit with readings. */
export async function ingestFile(
  ctx: ServerContext,
  itemId: string,
  versionId: string,
  { file, mime, measured }: { file: string; mime: string; measured: Partial<Measurements> },
): Promise<string> {
  const bytes = await readFile(file);
  const checksumSha256 = createHash("sha256").update(bytes).digest("hex");
  const { size } = await stat(file);
  const filename = basename(file);
  const { artifactId } = await openUpload(ctx, { itemId, versionId, role: "source", filename, mime, sizeBytes: size, checksumSha256 });
  const received = await ctx.storage.receive(artifactId, createReadStream(file), size, checksumSha256);
  if (!received.ok) throw new Error(`could not store ${filename}: ${received.reason}`);
  await markUploaded(ctx, artifactId);
  await commitArtifact(ctx, { artifactId, durationMs: null, width: null, height: null, pageCount: null, ...measured });
  return artifactId;
}
