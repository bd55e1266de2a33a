import { constants } from "node:fs";
import { lstat, open } from "node:fs/promises";
import { join } from "node:path";
import type { FastifyInstance } from "fastify";

const SAFE_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]{0,199}$/;

const TYPES: Record<string, string> = {
  ".json": "application/json",
  ".deb": "application/vnd.debian.binary-package",
  ".exe": "application/vnd.microsoft.portable-executable",
  ".msi": "application/x-msi",
  ".mp4": "video/mp4",
};

/**
 * Serves the plain files of one folder and of the folders inside it (an apt repository lays its
 * indexes out in folders); every part of the path must be a bare name.
 */
export function registerStaticFolder(app: FastifyInstance, prefix: string, folder: string): void {
  app.get(`${prefix}/*`, { config: { role: "anonymous" } }, async (request, reply) => {
    const parts = (request.params as { "*": string })["*"].split("/");
    if (parts.some((part) => !SAFE_NAME.test(part) || part.includes(".."))) return reply.code(404).send();
    const name = parts[parts.length - 1]!;
    // A link could point anywhere on the machine; only plain files and folders placed here are served.
    for (let depth = 1; depth < parts.length; depth += 1) {
      const inside = await lstat(join(folder, ...parts.slice(0, depth))).catch(() => null);
      if (!inside?.isDirectory()) return reply.code(404).send();
    }
    const file = join(folder, ...parts);
    const info = await lstat(file).catch(() => null);
    if (!info?.isFile()) return reply.code(404).send();
    const handle = await open(file, constants.O_RDONLY | constants.O_NOFOLLOW).catch(() => null);
    if (!handle) return reply.code(404).send();
    reply.header("content-type", TYPES[name.slice(name.lastIndexOf("."))] ?? "application/octet-stream");
    reply.header("content-length", String(info.size));
    reply.header("cache-control", "no-cache");
    return reply.send(handle.createReadStream());
  });
}
