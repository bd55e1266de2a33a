import type { FastifyInstance } from "fastify";
import type { ServerContext } from "../context.ts";
import { requireAdmin } from "../http.ts";
import { publishBoard } from "../services/board.ts";

export function registerBoard(app: FastifyInstance, ctx: ServerContext): void {
  app.get("/api/publish-board", async (request) => {
    requireAdmin(request);
    return publishBoard(ctx);
  });
}
