import { resolve } from "node:path";
import { buildApp } from "./app.ts";
import { readListenConfig } from "./config.ts";

const config = readListenConfig(process.argv.slice(2), process.env);
const { app } = await buildApp({
  dataDir: resolve(config.dataDir),
  allowedOrigins: config.allowedOrigins,
  publicUrl: config.publicUrl,
  trustedProxies: config.trustedProxies,
  objectStore: config.objectStore,
  logger: true,
});
for (const signal of ["SIGINT", "SIGTERM"] as const) {
  process.once(signal, () => void app.close().then(() => process.exit(0)));
}
await app.listen({ host: config.host, port: config.port });
