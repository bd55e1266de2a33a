import { resolve } from "node:path";
import { createServerContext } from "./app.ts";
import { readListenConfig } from "./config.ts";
import { startDerivationWorker } from "./services/derivation-worker.ts";
import { Derivations } from "./services/derive.ts";

/**
 * A conversion worker: takes poster, thumbnail, proxy and PDF jobs from the PostgreSQL queue and
 * writes the files to the shared object store. It takes the API process's options; its data
 * folder holds only the scratch for files being made.
 */
try {
  const config = readListenConfig(process.argv.slice(2), process.env);
  if (!config.database) throw new Error("a worker takes its jobs from PostgreSQL: give --database postgres://…");
  const ctx = await createServerContext({ dataDir: resolve(config.dataDir), objectStore: config.objectStore, database: config.database });
  await ctx.storage.checkReachable();
  const worker = await startDerivationWorker(ctx.db, config.database, new Derivations(ctx.db, ctx.storage, ctx.now));
  for (const signal of ["SIGINT", "SIGTERM"] as const) {
    process.once(signal, () =>
      void worker
        .stop()
        .then(() => ctx.db.close())
        .then(() => process.exit(0)),
    );
  }
  console.log("the conversion worker is waiting for jobs");
} catch (error) {
  console.error(`the conversion worker could not start: ${error instanceof Error ? error.message : String(error)}`);
  process.exit(1);
}
