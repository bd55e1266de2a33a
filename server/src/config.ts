import { fileURLToPath } from "node:url";
import { DEFAULT_ALLOWED_ORIGINS } from "./cors.ts";

export interface ListenConfig {
  host: string;
  port: number;
  dataDir: string;
  allowedOrigins: readonly string[];
}

/** Inside the repository and ignored by git, so a checkout runs with no setup. */
export const DEFAULT_DATA_DIR = fileURLToPath(new URL("../.data", import.meta.url));

const USAGE = "usage: server [--host ADDRESS] [--port PORT] [--data-dir FOLDER] [--allowed-origin ORIGIN]...";

/**
 * Command-line options win over the environment (ORVANE_SERVER_HOST, ORVANE_SERVER_PORT,
 * ORVANE_SERVER_DATA_DIR, ORVANE_SERVER_ALLOWED_ORIGINS separated by commas), which wins over defaults.
 */
export function readListenConfig(argv: readonly string[], env: NodeJS.ProcessEnv): ListenConfig {
  const origins: string[] = [];
  const config: ListenConfig = {
    host: env.ORVANE_SERVER_HOST || "127.0.0.1",
    port: Number(env.ORVANE_SERVER_PORT || 3000),
    dataDir: env.ORVANE_SERVER_DATA_DIR || DEFAULT_DATA_DIR,
    allowedOrigins: env.ORVANE_SERVER_ALLOWED_ORIGINS
      ? env.ORVANE_SERVER_ALLOWED_ORIGINS.split(",").map((origin) => origin.trim()).filter(Boolean)
      : DEFAULT_ALLOWED_ORIGINS,
  };
  for (let index = 0; index < argv.length; index += 2) {
    const flag = argv[index];
    const value = argv[index + 1];
    if (value === undefined) throw new Error(USAGE);
    if (flag === "--host") config.host = value;
    else if (flag === "--port") config.port = Number(value);
    else if (flag === "--data-dir") config.dataDir = value;
    else if (flag === "--allowed-origin") origins.push(value);
    else throw new Error(USAGE);
  }
  if (origins.length > 0) config.allowedOrigins = origins;
  if (!Number.isInteger(config.port) || config.port < 0 || config.port > 65535) throw new Error(`not a port number: ${config.port}`);
  return config;
}
