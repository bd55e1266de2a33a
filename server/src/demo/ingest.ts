import { createHash } from "node:crypto";
import { createReadStream } from "node:fs";
import { readFile, stat } from "node:fs/promises";
import { basename } from "node:path";
import type { Measurements } from "@orvane/shared";
import type { ServerContext } from "../context.ts";
import { commitArtifact, openUpload } from "../services/catalog.ts";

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
  const { artifactId } = openUpload(ctx, { itemId, versionId, role: "source", filename, mime, sizeBytes: size, checksumSha256 });
  const received = await ctx.storage.receive(artifactId, createReadStream(file), size, checksumSha256);
  if (!received.ok) throw new Error(`could not store ${filename}: ${received.reason}`);
  ctx.db.prepare("UPDATE artifacts SET state = 'uploaded' WHERE id = ?").run(artifactId);
  commitArtifact(ctx, { artifactId, durationMs: null, width: null, height: null, pageCount: null, ...measured });
  return artifactId;
}
