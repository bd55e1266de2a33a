import { TEST_POSTGRES_VARIABLE } from "../src/testing.ts";
import { startPostgresCluster } from "./postgres-cluster.ts";
import startS3Store from "./s3-store.setup.ts";

/** The production shape on one machine: a PostgreSQL 15 cluster and an S3-compatible store, both on 127.0.0.1. */
export default async function startSharedStorage(): Promise<() => Promise<void>> {
  const cluster = await startPostgresCluster();
  process.env[TEST_POSTGRES_VARIABLE] = cluster.adminUrl;
  const stopStore = await startS3Store();
  return async () => {
    await stopStore();
    await cluster.stop();
  };
}
