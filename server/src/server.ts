import { resolve } from "node:path";
import type { FastifyInstance } from "fastify";
import { buildApp } from "./app.ts";
import { readListenConfig } from "./config.ts";

let app: FastifyInstance;
try {
  const config = readListenConfig(process.argv.slice(2), process.env);
  ({ app } = await buildApp({
    dataDir: resolve(config.dataDir),
    allowedOrigins: config.allowedOrigins,
    publicUrl: config.publicUrl,
    trustedProxies: config.trustedProxies,
    objectStore: config.objectStore,
    database: config.database,
    logger: true,
  }));
  for (const signal of ["SIGINT", "SIGTERM"] as const) {
    process.once(signal, () => void app.close().then(() => process.exit(0)));
  }
  await app.listen({ host: config.host, port: config.port });
} catch (error) {
  // A wrong option or an unreachable store is the operator's to fix: one sentence, no stack.
  console.error(`the library server could not start: ${error instanceof Error ? error.message : String(error)}`);
  process.exit(1);
}
