import type { FastifyInstance } from "fastify";

export const DEFAULT_ALLOWED_ORIGINS: readonly string[] = ["app://ui", "http://127.0.0.1:5273", "http://localhost:5273"];

/**
 * The desktop UI and the development browser build call the API from their own origins; any
 * other page gets no CORS headers, so a browser will not let it read an answer.
 */
export function registerCors(app: FastifyInstance, allowedOrigins: readonly string[]): void {
  const allowed = new Set(allowedOrigins);
  app.addHook("onRequest", async (request, reply) => {
    const origin = request.headers.origin;
    const admitted = typeof origin === "string" && allowed.has(origin);
    reply.header("vary", "Origin");
    if (admitted) {
      reply.header("access-control-allow-origin", origin);
      reply.header("access-control-expose-headers", "content-length, content-range, accept-ranges, content-disposition");
    }
    if (request.method === "OPTIONS" && request.headers["access-control-request-method"]) {
      if (!admitted) return reply.code(403).send();
      reply.header("access-control-allow-methods", "GET, HEAD, POST, PUT, PATCH, DELETE");
      reply.header("access-control-allow-headers", "authorization, content-type, range");
      reply.header("access-control-max-age", "600");
      return reply.code(204).send();
    }
  });
}
