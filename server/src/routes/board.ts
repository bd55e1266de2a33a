import { zStudioBoard } from "@orvane/shared";
import type { FastifyInstance } from "fastify";
import type { ServerContext } from "../context.ts";
import { publishBoard } from "../services/board.ts";

export function registerBoard(app: FastifyInstance, ctx: ServerContext): void {
  app.get("/api/publish-board", { config: { role: "admin" }, schema: { response: { 200: zStudioBoard } } }, async () => publishBoard(ctx));
}
