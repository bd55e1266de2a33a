import { isIP } from "node:net";
import { fileURLToPath } from "node:url";
import { DEFAULT_ALLOWED_ORIGINS } from "./cors.ts";
import { readS3Location, type S3Location } from "./services/s3-object-store.ts";

export interface ListenConfig {
  host: string;
  port: number;
  dataDir: string;
  allowedOrigins: readonly string[];
  /** The origin clients reach the server on (behind a proxy, the proxy's); signed addresses use it. */
  publicUrl: string | undefined;
  /** Reverse proxies whose X-Forwarded-For is believed; none unless named. */
  trustedProxies: readonly string[];
  /** The S3-compatible bucket for stored files, or undefined for the data folder. */
  objectStore: S3Location | undefined;
  /** The PostgreSQL database's address, or undefined for the SQLite file in the data folder. */
  database: string | undefined;
}

/** Inside the repository and ignored by git, so a checkout runs with no setup. */
export const DEFAULT_DATA_DIR = fileURLToPath(new URL("../.data", import.meta.url));

const USAGE =
  "usage: server [--host ADDRESS] [--port PORT] [--data-dir FOLDER] [--public-url ORIGIN] [--allowed-origin ORIGIN]... [--trusted-proxy ADDRESS]... [--object-store s3://BUCKET?endpoint=URL&region=REGION] [--database postgres://USER@HOST:PORT/NAME]";

function commaList(text: string | undefined): string[] {
  return (text ?? "").split(",").map((entry) => entry.trim()).filter(Boolean);
}

/**
 * Command-line options win over the environment (ORVANE_SERVER_HOST, ORVANE_SERVER_PORT,
 * ORVANE_SERVER_DATA_DIR, ORVANE_SERVER_PUBLIC_URL, ORVANE_SERVER_ALLOWED_ORIGINS and
 * ORVANE_SERVER_TRUSTED_PROXIES separated by commas, ORVANE_SERVER_OBJECT_STORE, ORVANE_SERVER_DATABASE), which wins
 * over defaults. A database password belongs in the address given here or in PGPASSWORD, never in a file of the repository.
 */
export function readListenConfig(argv: readonly string[], env: NodeJS.ProcessEnv): ListenConfig {
  const origins: string[] = [];
  const proxies: string[] = [];
  let objectStore = env.ORVANE_SERVER_OBJECT_STORE || undefined;
  const config: ListenConfig = {
    host: env.ORVANE_SERVER_HOST || "127.0.0.1",
    port: Number(env.ORVANE_SERVER_PORT || 3000),
    dataDir: env.ORVANE_SERVER_DATA_DIR || DEFAULT_DATA_DIR,
    allowedOrigins: env.ORVANE_SERVER_ALLOWED_ORIGINS ? commaList(env.ORVANE_SERVER_ALLOWED_ORIGINS) : DEFAULT_ALLOWED_ORIGINS,
    publicUrl: env.ORVANE_SERVER_PUBLIC_URL || undefined,
    trustedProxies: commaList(env.ORVANE_SERVER_TRUSTED_PROXIES),
    objectStore: undefined,
    database: env.ORVANE_SERVER_DATABASE || undefined,
  };
  for (let index = 0; index < argv.length; index += 2) {
    const flag = argv[index];
    const value = argv[index + 1];
    if (value === undefined) throw new Error(USAGE);
    if (flag === "--host") config.host = value;
    else if (flag === "--port") config.port = Number(value);
    else if (flag === "--data-dir") config.dataDir = value;
    else if (flag === "--allowed-origin") origins.push(value);
    else if (flag === "--public-url") config.publicUrl = value;
    else if (flag === "--trusted-proxy") proxies.push(value);
    else if (flag === "--object-store") objectStore = value;
    else if (flag === "--database") config.database = value;
    else throw new Error(USAGE);
  }
  if (origins.length > 0) config.allowedOrigins = origins;
  if (proxies.length > 0) config.trustedProxies = proxies;
  if (objectStore !== undefined) config.objectStore = readS3Location(objectStore, env);
  if (config.database !== undefined && !/^postgres(ql)?:\/\/\S+$/.test(config.database)) {
    throw new Error("--database takes a PostgreSQL address such as postgres://orvane@db.internal:5432/orvane");
  }
  const notAnAddress = config.trustedProxies.find((proxy) => isIP(proxy) === 0);
  if (notAnAddress !== undefined) throw new Error(`not an IP address of a proxy: ${notAnAddress}`);
  if (config.publicUrl !== undefined && !/^https?:\/\/[^/?#\s]+\/?$/.test(config.publicUrl)) {
    throw new Error(`not an origin (scheme, host and port only): ${config.publicUrl}`);
  }
  if (!Number.isInteger(config.port) || config.port < 0 || config.port > 65535) throw new Error(`not a port number: ${config.port}`);
  return config;
}
