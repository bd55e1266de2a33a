import type { ServerSecrets } from "./crypto/secrets.ts";
import type { Db } from "./database/database.ts";
import type { DataPaths } from "./paths.ts";
import type { DerivationQueue } from "./services/derivation-queue.ts";
import type { ManifestCache } from "./services/manifest-cache.ts";
import type { ObjectStorage } from "./services/storage.ts";

/** What every route and service shares: one database, one store of files, the keys and the clock. */
export interface ServerContext {
  db: Db;
  paths: DataPaths;
  secrets: ServerSecrets;
  storage: ObjectStorage;
  derivations: DerivationQueue;
  manifests: ManifestCache;
  now: () => number;
  /** The configured public origin signed addresses are built on, or null to use the request's own. */
  publicUrl: string | null;
}
