import { stat } from "node:fs/promises";
import { createReadStream } from "node:fs";
import { join } from "node:path";
import type { FastifyInstance } from "fastify";
import type { ServerContext } from "../context.ts";

const SAFE_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]{0,199}$/;

const TYPES: Record<string, string> = {
  ".json": "application/json",
  ".deb": "application/vnd.debian.binary-package",
  ".exe": "application/vnd.microsoft.portable-executable",
  ".msi": "application/x-msi",
};

/**
 * The self-update site: the build manifests and the installers beside them, served from a folder
 * someone publishes into. Only plain file names in that one folder are reachable.
 */
export function registerUpdates(app: FastifyInstance, ctx: ServerContext): void {
  app.get("/downloads/:name", async (request, reply) => {
    const { name } = request.params as { name: string };
    if (!SAFE_NAME.test(name) || name.includes("..")) return reply.code(404).send();
    const file = join(ctx.paths.downloads, name);
    const info = await stat(file).catch(() => null);
    if (!info?.isFile()) return reply.code(404).send();
    const extension = name.slice(name.lastIndexOf("."));
    reply.header("content-type", TYPES[extension] ?? "application/octet-stream");
    reply.header("content-length", String(info.size));
    reply.header("cache-control", "no-cache");
    return reply.send(createReadStream(file));
  });
}
