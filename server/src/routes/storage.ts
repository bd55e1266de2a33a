import { zStoredUpload } from "@orvane/shared";
import type { FastifyInstance, FastifyReply, FastifyRequest } from "fastify";
import type { Readable } from "node:stream";
import type { ServerContext } from "../context.ts";
import { checkSignedPath, signPath } from "../crypto/signed-urls.ts";
import { Refusal } from "../errors.ts";
import { idParam } from "../http.ts";
import { isIssuedId } from "../ids.ts";
import { artifactRow } from "../services/catalog-store.ts";
import { markUploaded, markUploadFailed } from "../services/catalog.ts";
import { servedMediaType } from "../media-types.ts";
import { readRange } from "../services/ranges.ts";

export const DOWNLOAD_LINK_SECONDS = 15 * 60;
export const COVER_LINK_SECONDS = 60 * 60;
/** Checked when the transfer starts; a master over a slow link may legitimately take hours. */
export const UPLOAD_LINK_SECONDS = 6 * 60 * 60;

export function downloadPath(ctx: ServerContext, artifactId: string, seconds: number): string {
  return signPath(ctx.secrets.urlKey, "GET", `/files/${artifactId}`, Math.floor(ctx.now() / 1000) + seconds);
}

export function uploadPath(ctx: ServerContext, artifactId: string): string {
  return signPath(ctx.secrets.urlKey, "PUT", `/uploads/${artifactId}`, Math.floor(ctx.now() / 1000) + UPLOAD_LINK_SECONDS);
}

function requireSignature(ctx: ServerContext, request: FastifyRequest, method: "GET" | "PUT", path: string): void {
  const query = request.query as Record<string, unknown>;
  const check = checkSignedPath(ctx.secrets.urlKey, method, path, query.expires, query.signature, ctx.now());
  if (check === "expired") throw new Refusal(403, "This link has expired. Ask the app for a new one.");
  if (check === "invalid") throw new Refusal(403, "This link is not valid.");
}

function artifactIdOf(request: FastifyRequest): string {
  const id = idParam(request, "artifactId");
  if (!isIssuedId(id)) throw new Refusal(403, "This link is not valid.");
  return id;
}

async function serveFile(ctx: ServerContext, request: FastifyRequest, reply: FastifyReply): Promise<FastifyReply> {
  const id = artifactIdOf(request);
  requireSignature(ctx, request, "GET", `/files/${id}`);
  const artifact = await artifactRow(ctx.db, id);
  const size = artifact?.state === "committed" ? await ctx.storage.sizeOf(id) : null;
  if (!artifact || size === null) throw new Refusal(404, "That file is no longer in storage.");
  reply.header("accept-ranges", "bytes");
  const range = readRange(request.headers.range, size);
  if (range.kind === "unsatisfiable") {
    reply.header("content-range", `bytes */${size}`);
    return reply.code(416).send({ error: "That part of the file does not exist." });
  }
  // Opened before any header goes out, so a file that vanished is a sentence, not a cut answer.
  const body = size === 0 ? "" : await ctx.storage.openRead(id, range.kind === "partial" ? range : undefined);
  if (body === null) throw new Refusal(404, "That file is no longer in storage.");
  reply.header("content-type", servedMediaType(artifact.mime));
  reply.header("cache-control", "private, max-age=3600");
  reply.header("content-disposition", `inline; filename*=UTF-8''${encodeURIComponent(artifact.filename)}`);
  if (range.kind === "partial") {
    reply.header("content-range", `bytes ${range.start}-${range.end}/${size}`);
    reply.header("content-length", String(range.end - range.start + 1));
    return reply.code(206).send(body);
  }
  reply.header("content-length", String(size));
  return reply.code(200).send(body);
}

export function registerStorage(app: FastifyInstance, ctx: ServerContext): void {
  // Signed addresses carry their own permission, for a shell or a player that holds no token.
  app.get("/files/:artifactId", { config: { role: "anonymous" } }, (request, reply) => serveFile(ctx, request, reply));

  app.register(async (uploads) => {
    // The upload is the raw file, whatever its type; it is streamed to disk, never buffered.
    uploads.removeAllContentTypeParsers();
    uploads.addContentTypeParser("*", (_request, payload, done) => done(null, payload));

    const route = { config: { role: "anonymous", streamsBody: true }, schema: { response: { 200: zStoredUpload } } } as const;
    uploads.put("/uploads/:artifactId", route, async (request, reply) => {
      const id = artifactIdOf(request);
      requireSignature(ctx, request, "PUT", `/uploads/${id}`);
      const artifact = await artifactRow(ctx.db, id);
      if (!artifact) throw new Refusal(404, "That upload was cancelled.");
      if (artifact.state !== "pending") throw new Refusal(409, "This upload address has already been used. Start the upload again.");
      const announced = Number(request.headers["content-length"]);
      if (Number.isFinite(announced) && announced > artifact.size_bytes) {
        reply.header("connection", "close");
        await markUploadFailed(ctx, id, "The file sent was larger than the upload announced.");
        throw new Refusal(413, `The file is larger than the ${artifact.size_bytes} bytes this upload announced, so nothing was stored.`);
      }
      const body = (request.body ?? request.raw) as Readable;
      const outcome = await ctx.storage.receive(id, body, artifact.size_bytes, artifact.checksum_sha256);
      if (!outcome.ok) {
        const sentence = {
          "too-large": `The file is larger than the ${artifact.size_bytes} bytes this upload announced, so nothing was stored.`,
          "too-short": `Only ${outcome.receivedBytes} of the ${artifact.size_bytes} bytes arrived, so nothing was stored.`,
          checksum: "The file that arrived does not match the checksum this upload announced, so nothing was stored.",
        }[outcome.reason];
        await markUploadFailed(ctx, id, sentence);
        if (outcome.reason === "too-large") reply.header("connection", "close");
        throw new Refusal(outcome.reason === "too-large" ? 413 : 400, sentence);
      }
      await markUploaded(ctx, id);
      return { id, sizeBytes: outcome.sizeBytes, checksumSha256: outcome.checksumSha256 };
    });
  });
}
