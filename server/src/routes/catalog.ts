import {
  isAdminRole,
  zArtifactCommitted,
  zManifestAnswer,
  zCommitArtifactRequest,
  zCreateItemRequest,
  zCreateVersionRequest,
  zDownloadGrant,
  zDownloadGrants,
  zDownloadGrantsRequest,
  zItemArchived,
  zItemCreated,
  zItemKind,
  zItemSaved,
  zItemStatus,
  zPresignUploadRequest,
  zPurgeResult,
  zStudioItemDetail,
  zStudioItemList,
  zUpdateItemRequest,
  zUploadTicket,
  zVersionCreated,
  type DownloadGrant,
  type DownloadGrants,
  type LibraryItem,
} from "@orvane/shared";
import type { FastifyInstance, FastifyRequest, RouteShorthandOptions } from "fastify";
import { z } from "zod";
import type { ServerContext } from "../context.ts";
import { notFound, Refusal } from "../errors.ts";
import { idParam, originOf, sessionOf } from "../http.ts";
import type { Session } from "../services/sessions.ts";
import {
  artifactRow,
  findItems,
  itemArtifactCount,
  itemRow,
  openVersionRow,
  toLibraryItem,
  toVersionRef,
  versionArtifacts,
  versionRow,
  type ItemRow,
} from "../services/catalog-store.ts";
import {
  archiveItem,
  commitArtifact,
  coverArtifactId,
  createItem,
  createVersion,
  openUpload,
  playableArtifactCount,
  presentationArtifactId,
  purgeItem,
  updateItem,
} from "../services/catalog.ts";
import { acceptsGzip, matchesEntityTag } from "../services/manifest-cache.ts";
import { parseBody } from "../validation.ts";
import { COVER_LINK_SECONDS, DOWNLOAD_LINK_SECONDS, downloadPath, uploadPath } from "./storage.ts";

/** A device that holds a catalogue names its revision and workspace to be told only what changed since. */
const zManifestQuery = z.object({
  since: z.coerce.number().int().nonnegative().optional(),
  workspace: z.string().max(200).optional(),
});

const zItemsQuery = z.object({
  take: z.coerce.number().int().min(1).max(1000).default(200),
  status: zItemStatus.optional(),
  kind: zItemKind.optional(),
  q: z.string().max(200).optional(),
});

function coverUrl(ctx: ServerContext, request: FastifyRequest, item: LibraryItem): string | null {
  const id = coverArtifactId(item);
  return id ? originOf(ctx, request) + downloadPath(ctx, id, COVER_LINK_SECONDS) : null;
}

async function studioItem(ctx: ServerContext, request: FastifyRequest, row: ItemRow) {
  const item = await toLibraryItem(ctx.db, row, "committed");
  const count = await itemArtifactCount(ctx.db, row.id);
  return {
    id: item.id,
    title: item.title,
    kind: item.kind,
    status: item.status,
    clientName: item.clientName,
    summary: item.summary,
    versionNo: item.currentVersion?.versionNo ?? 0,
    hasMedia: count > 0,
    coverUrl: coverUrl(ctx, request, item),
    versionId: item.currentVersion?.id ?? null,
    presentationArtifactId: presentationArtifactId(item),
    updatedAt: item.updatedAt,
  };
}

export function registerCatalog(app: FastifyInstance, ctx: ServerContext): void {
  // The whole manifest is written once per catalogue revision and sent as text, so no answer is
  // walked again per fetch; a 304 has no body to declare.
  const manifestRoute: RouteShorthandOptions = { config: { role: "rep" }, schema: { response: { 200: zManifestAnswer } } };
  app.get("/api/sync/manifest", manifestRoute, async (request, reply) => {
    const { since, workspace } = parseBody(zManifestQuery, request.query);
    const snapshot = await ctx.manifests.current();
    reply.header("cache-control", "private, no-cache");
    reply.header("vary", "Origin, Accept-Encoding");
    const delta = since !== undefined && workspace !== undefined ? await ctx.manifests.delta(snapshot, since, workspace) : null;
    if (delta) return reply.send(delta);
    // Revalidated on every fetch: a web view's own cache then asks with If-None-Match by itself.
    reply.header("etag", snapshot.etag);
    if (matchesEntityTag(request.headers["if-none-match"], snapshot.etag)) return reply.code(304).send();
    reply.type("application/json; charset=utf-8");
    if (!acceptsGzip(request.headers["accept-encoding"])) return reply.send(ctx.manifests.json(snapshot));
    reply.header("content-encoding", "gzip");
    return reply.send(await ctx.manifests.gzipped(snapshot));
  });

  const admin = { role: "admin" } as const;
  app.get("/api/items", { config: admin, schema: { response: { 200: zStudioItemList } } }, async (request) => {
    const query = parseBody(zItemsQuery, request.query);
    const { total, rows } = await findItems(ctx.db, query);
    const items = [];
    for (const row of rows) items.push(await studioItem(ctx, request, row));
    return { total, items };
  });

  app.post("/api/items", { config: admin, schema: { response: { 201: zItemCreated } } }, async (request, reply) => {
    const { id, title } = await createItem(ctx, parseBody(zCreateItemRequest, request.body));
    return reply.code(201).send({ id, title });
  });

  app.get("/api/items/:id", { config: admin, schema: { response: { 200: zStudioItemDetail } } }, async (request) => {
    const row = await itemRow(ctx.db, idParam(request, "id"));
    if (!row) throw notFound("item");
    const withPending = await toLibraryItem(ctx.db, row, "all");
    const committed = await toLibraryItem(ctx.db, row, "committed");
    const open = await openVersionRow(ctx.db, row);
    const openVersion = open
      ? { ...(await toVersionRef(ctx.db, open, false, "all")), playableArtifacts: (await versionArtifacts(ctx.db, open.id, "committed")).length }
      : null;
    return { ...withPending, coverUrl: coverUrl(ctx, request, committed), playableArtifacts: playableArtifactCount(committed), openVersion };
  });

  app.patch("/api/items/:id", { config: admin, schema: { response: { 200: zItemSaved } } }, async (request) => {
    return updateItem(ctx, idParam(request, "id"), parseBody(zUpdateItemRequest, request.body));
  });

  app.delete("/api/items/:id", { config: admin, schema: { response: { 200: zItemArchived } } }, async (request) => {
    return archiveItem(ctx, idParam(request, "id"));
  });

  app.delete("/api/items/:id/purge", { config: admin, schema: { response: { 200: zPurgeResult } } }, async (request) => {
    return purgeItem(ctx, idParam(request, "id"));
  });

  app.post("/api/items/:id/versions", { config: admin, schema: { response: { 201: zVersionCreated } } }, async (request, reply) => {
    return reply.code(201).send(await createVersion(ctx, idParam(request, "id"), parseBody(zCreateVersionRequest, request.body)));
  });

  app.post("/api/artifacts/upload", { config: admin, schema: { response: { 201: zUploadTicket } } }, async (request, reply) => {
    const ticket = await openUpload(ctx, parseBody(zPresignUploadRequest, request.body));
    return reply.code(201).send({ ...ticket, uploadUrl: originOf(ctx, request) + uploadPath(ctx, ticket.artifactId) });
  });

  app.post("/api/artifacts/:id/commit", { config: admin, schema: { response: { 200: zArtifactCommitted } } }, async (request) => {
    // The id in the path names the artifact; a different one in the body cannot redirect the commit.
    const body = { ...(request.body as object | null), artifactId: idParam(request, "id") };
    return commitArtifact(ctx, parseBody(zCommitArtifactRequest, body));
  });

  async function grantDownload(request: FastifyRequest, user: Session["user"], artifactId: string): Promise<DownloadGrant> {
    const artifact = await artifactRow(ctx.db, artifactId);
    if (!artifact || artifact.state !== "committed") throw notFound("file");
    if (!isAdminRole(user.role)) {
      // Reps are given the files of what is published now, nothing from drafts or older versions.
      const version = await versionRow(ctx.db, artifact.version_id);
      const item = version ? await itemRow(ctx.db, version.item_id) : undefined;
      if (!item || item.status !== "published" || item.current_version_id !== artifact.version_id) {
        throw new Refusal(403, "That file is not part of the published catalogue.");
      }
    }
    return {
      url: originOf(ctx, request) + downloadPath(ctx, artifact.id, DOWNLOAD_LINK_SECONDS),
      artifactId: artifact.id,
      filename: artifact.filename,
      mime: artifact.mime,
      sizeBytes: artifact.size_bytes,
      checksumSha256: artifact.checksum_sha256,
    };
  }

  app.get("/api/artifacts/:id/download", { config: { role: "rep" }, schema: { response: { 200: zDownloadGrant } } }, async (request) => {
    const { user } = sessionOf(request);
    return grantDownload(request, user, idParam(request, "id"));
  });

  // A mirror asks for hundreds of grants; asking for the next few files in one request spares the
  // server and the laptop a round trip (and a preflight) per file. Each artifact is judged as the
  // single route judges it, and a refusal stays with its artifact.
  const grantsRoute = { config: { role: "rep" }, schema: { response: { 200: zDownloadGrants } } } as const;
  app.post("/api/artifacts/download-grants", grantsRoute, async (request): Promise<DownloadGrants> => {
    const { user } = sessionOf(request);
    const { artifactIds } = parseBody(zDownloadGrantsRequest, request.body);
    const grants = [];
    for (const artifactId of artifactIds) {
      try {
        grants.push(await grantDownload(request, user, artifactId));
      } catch (error) {
        if (!(error instanceof Refusal)) throw error;
        grants.push({ artifactId, refused: error.message });
      }
    }
    return { grants };
  });
}
