import { chmodSync, mkdirSync } from "node:fs";
import type { IncomingMessage } from "node:http";
import Fastify, { type FastifyInstance, type FastifyPluginAsync, type FastifyReply, type FastifyRequest } from "fastify";
import { answerClientError, limitedServerFactory, PRODUCTION_LIMITS, registerBodyDeadline, type ConnectionLimits } from "./connection-limits.ts";
import type { ServerContext } from "./context.ts";
import { DEFAULT_ALLOWED_ORIGINS, registerCors } from "./cors.ts";
import { loadOrCreateSecrets } from "./crypto/secrets.ts";
import { openPostgres } from "./database/postgres.ts";
import { openSqlite } from "./database/sqlite.ts";
import { Refusal } from "./errors.ts";
import { answerWriter, guardRoutesByRole } from "./http.ts";
import { newId } from "./ids.ts";
import { readJsonBody } from "./json-body.ts";
import { BodyBudget } from "./limits/body-budget.ts";
import { sweepClosedWindows } from "./limits/window-counter.ts";
import { dataPaths } from "./paths.ts";
import { registerPasswordChange, registerSignIn } from "./routes/auth.ts";
import { registerBoard } from "./routes/board.ts";
import { registerCatalog } from "./routes/catalog.ts";
import { registerEvents } from "./routes/events.ts";
import { registerFacets } from "./routes/facets.ts";
import { registerReps } from "./routes/reps.ts";
import { registerStorage } from "./routes/storage.ts";
import { registerSuggest } from "./routes/suggest.ts";
import { registerStaticFolder } from "./routes/static-folder.ts";
import { registerSecurityHeaders, SECURITY_HEADERS } from "./security-headers.ts";
import { ensureWorkspace } from "./services/catalog-store.ts";
import { DatabaseDerivationQueue, type DerivationQueue } from "./services/derivation-queue.ts";
import { prepareJobQueue } from "./services/derivation-worker.ts";
import { Derivations } from "./services/derive.ts";
import { sweepAbandonedUploads } from "./services/abandoned-uploads.ts";
import { ManifestCache } from "./services/manifest-cache.ts";
import { FolderObjectStore, ObjectStoreFault } from "./services/object-store.ts";
import { S3ObjectStore, type S3Location } from "./services/s3-object-store.ts";
import { ObjectStorage } from "./services/storage.ts";

export { DEFAULT_ALLOWED_ORIGINS };

export interface LibraryServerOptions {
  /** Folder for the database, the signing keys, stored files and the update site. */
  dataDir: string;
  /** Browser origins allowed to call the API; the desktop UI and the development build by default. */
  allowedOrigins?: readonly string[];
  /** Milliseconds since the epoch; tests move it to expire tokens and links. */
  now?: () => number;
  logger?: boolean;
  /** The origin clients reach this server on, for the addresses it signs; the request's own when left out. */
  publicUrl?: string;
  /** Timeouts and the connection caps; tests shorten them. */
  limits?: ConnectionLimits;
  /**
   * Addresses of reverse proxies whose `X-Forwarded-For` names the real client; without them
   * every client behind a proxy would share the proxy's address, and with any other sender the
   * header is whatever a guesser wants it to be.
   */
  trustedProxies?: readonly string[];
  /** A bucket of an S3-compatible store for the stored files; the data folder's `objects/` when left out. */
  objectStore?: S3Location;
  /** Check every answer against the rule its route declares (test servers do). */
  checkAnswers?: boolean;
  /** A PostgreSQL database (`postgres://…`) shared by every process; the data folder's SQLite file when left out. */
  database?: string;
}

const BODY_LIMIT = 1024 * 1024;
/** Bodies held at once: a few dozen of the largest, and a client address a handful of them. */
const BODY_BUDGET_BYTES = 64 * 1024 * 1024;
const BODY_BUDGET_PER_ADDRESS_BYTES = 8 * 1024 * 1024;

export async function createServerContext(options: Pick<LibraryServerOptions, "dataDir" | "now" | "publicUrl" | "objectStore" | "database">): Promise<ServerContext> {
  const paths = dataPaths(options.dataDir);
  mkdirSync(paths.root, { recursive: true, mode: 0o700 });
  // The folder may have been made by somebody else (a script's mkdir -p), with the usual umask;
  // it holds the signing keys and every upload, so only the server's own user may look inside.
  chmodSync(paths.root, 0o700);
  mkdirSync(paths.downloads, { recursive: true });
  mkdirSync(paths.publicFiles, { recursive: true });
  const db = options.database ? await openPostgres(options.database) : openSqlite(paths.database);
  await ensureWorkspace(db, newId("wsp"));
  const now = options.now ?? Date.now;
  // Uploads are checked in the local scratch folder whichever store keeps the files.
  const store = options.objectStore ? new S3ObjectStore(options.objectStore) : new FolderObjectStore(paths.objects);
  const storage = new ObjectStorage(store, paths.incoming);
  let derivations: DerivationQueue;
  if (options.database) {
    await prepareJobQueue(options.database);
    derivations = new DatabaseDerivationQueue(db);
  } else {
    const embedded = new Derivations(db, storage, now);
    await embedded.resumePending();
    derivations = embedded;
  }
  const publicUrl = options.publicUrl?.replace(/\/+$/, "") ?? null;
  const manifests = new ManifestCache(db, now);
  return { db, paths, secrets: loadOrCreateSecrets(paths.secrets), storage, derivations, manifests, now, publicUrl };
}

/** Every route of the library server, for a Fastify instance that supplies nothing else. */
export function libraryServer(ctx: ServerContext, answers: "checked" | "unchecked"): FastifyPluginAsync {
  return async (app) => {
    guardRoutesByRole(app, ctx);
    app.setSerializerCompiler(answerWriter(answers));
    registerSignIn(app, ctx);
    registerStorage(app, ctx);
    // The self-update site: build manifests (latest-linux.json) and the installers beside them.
    registerStaticFolder(app, "/downloads", ctx.paths.downloads);
    registerStaticFolder(app, "/public", ctx.paths.publicFiles);
    registerPasswordChange(app, ctx);
    registerReps(app, ctx);
    registerFacets(app, ctx);
    registerCatalog(app, ctx);
    registerBoard(app, ctx);
    registerEvents(app, ctx);
    registerSuggest(app, ctx);
  };
}

const SWEEP_INTERVAL_MS = 60 * 60 * 1000;

export async function buildApp(options: LibraryServerOptions): Promise<{ app: FastifyInstance; ctx: ServerContext }> {
  const ctx = await createServerContext(options);
  try {
    await ctx.storage.checkReachable();
  } catch (error) {
    await ctx.derivations.stop();
    ctx.storage.close();
    await ctx.db.close();
    throw error;
  }
  const sweep = async () => {
    await sweepAbandonedUploads(ctx);
    await sweepClosedWindows(ctx.db, ctx.now());
  };
  await sweep();
  const sweeper = setInterval(() => void sweep().catch(() => undefined), SWEEP_INTERVAL_MS);
  sweeper.unref();
  const limits = options.limits ?? PRODUCTION_LIMITS;
  const trustedProxies = options.trustedProxies ?? [];
  const app = Fastify({
    serverFactory: limitedServerFactory(limits, trustedProxies),
    trustProxy: trustedProxies.length > 0 ? [...trustedProxies] : false,
    clientErrorHandler: answerClientError,
    // Addresses the router cannot take answer with a sentence too, never the framework's own body.
    frameworkErrors: (error, _request, reply: FastifyReply) => {
      const tooLong = error.code === "FST_ERR_MAX_PARAM_LENGTH";
      void reply
        .code(tooLong ? 414 : 400)
        .headers({ ...SECURITY_HEADERS, "cache-control": "no-store" })
        .send({ error: tooLong ? "That address is too long." : "That address could not be read." });
    },
    // Signed storage addresses carry their permission in the query string, so logs keep only the path.
    logger: options.logger ? { serializers: { req: (request) => ({ method: request.method, path: request.url.split("?")[0] }) } } : false,
    bodyLimit: BODY_LIMIT,
  });
  const bodies = new BodyBudget(BODY_BUDGET_BYTES, BODY_BUDGET_PER_ADDRESS_BYTES);
  app.removeContentTypeParser("application/json");
  app.addContentTypeParser("application/json", (request: FastifyRequest, payload: IncomingMessage) =>
    readJsonBody(request, payload, bodies, request.routeOptions.bodyLimit ?? BODY_LIMIT),
  );
  registerSecurityHeaders(app);
  registerBodyDeadline(app, limits);
  registerCors(app, options.allowedOrigins ?? DEFAULT_ALLOWED_ORIGINS);
  app.setErrorHandler((error, request, reply) => {
    if (error instanceof Refusal) {
      return reply.code(error.status).send(error.details ? { error: error.message, details: error.details } : { error: error.message });
    }
    if (error instanceof ObjectStoreFault) {
      request.log.error(error);
      return reply.code(503).send({ error: "The console cannot reach its file store right now. Try again in a moment." });
    }
    const status = (error as { statusCode?: number }).statusCode;
    if (status === 413) return reply.code(413).send({ error: "The request body is too large." });
    if (status && status >= 400 && status < 500) {
      return reply.code(status).send({ error: "The request could not be read. Send a JSON object." });
    }
    request.log.error(error);
    return reply.code(500).send({ error: "The console ran into an unexpected fault. Try again in a moment." });
  });
  // A route this server does not have answers with no body at all, which clients read as an older server.
  app.setNotFoundHandler((_request, reply) => reply.code(404).send());
  app.addHook("onClose", async () => {
    clearInterval(sweeper);
    await ctx.derivations.stop();
    ctx.storage.close();
    await ctx.db.close();
  });
  await app.register(libraryServer(ctx, options.checkAnswers ? "checked" : "unchecked"));
  return { app, ctx };
}
