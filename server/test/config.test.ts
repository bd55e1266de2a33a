import { describe, expect, it } from "vitest";
import { DEFAULT_DATA_DIR, readListenConfig } from "../src/config.ts";

describe("listen options", () => {
  it.each([
    ["defaults", [], {}, { host: "127.0.0.1", port: 3000, dataDir: DEFAULT_DATA_DIR, allowedOrigins: ["app://ui", "http://127.0.0.1:5273", "http://localhost:5273"], trustedProxies: [], objectStore: undefined, database: undefined }],
    ["an S3-compatible store", ["--object-store", "s3://media-library?endpoint=http://127.0.0.1:9000&region=eu-west-1"], {}, { objectStore: { bucket: "media-library", endpoint: "http://127.0.0.1:9000", region: "eu-west-1" } }],
    ["Amazon S3 in the environment's region", [], { ORVANE_SERVER_OBJECT_STORE: "s3://media-library", AWS_REGION: "eu-central-1" }, { objectStore: { bucket: "media-library", endpoint: undefined, region: "eu-central-1" } }],
    ["the environment", [], { ORVANE_SERVER_PORT: "4100", ORVANE_SERVER_DATA_DIR: "elsewhere", ORVANE_SERVER_ALLOWED_ORIGINS: "app://ui, http://127.0.0.1:9000" }, { port: 4100, dataDir: "elsewhere", allowedOrigins: ["app://ui", "http://127.0.0.1:9000"] }],
    ["a public address", ["--public-url", "https://library.example"], { ORVANE_SERVER_PUBLIC_URL: "https://other.example" }, { publicUrl: "https://library.example" }],
    ["trusted proxies", ["--trusted-proxy", "10.0.0.5", "--trusted-proxy", "::1"], { ORVANE_SERVER_TRUSTED_PROXIES: "10.9.9.9" }, { trustedProxies: ["10.0.0.5", "::1"] }],
    ["trusted proxies from the environment", [], { ORVANE_SERVER_TRUSTED_PROXIES: "10.0.0.5, 10.0.0.6" }, { trustedProxies: ["10.0.0.5", "10.0.0.6"] }],
    ["a PostgreSQL database", ["--database", "postgres://orvane@db.internal:5432/orvane"], { ORVANE_SERVER_DATABASE: "postgres://other@db/other" }, { database: "postgres://orvane@db.internal:5432/orvane" }],
    ["a PostgreSQL database from the environment", [], { ORVANE_SERVER_DATABASE: "postgresql://orvane@db.internal/orvane" }, { database: "postgresql://orvane@db.internal/orvane" }],
    ["flags over the environment", ["--port", "0", "--data-dir", "mine", "--allowed-origin", "http://a:1", "--allowed-origin", "http://b:2"], { ORVANE_SERVER_PORT: "4100" }, { port: 0, dataDir: "mine", allowedOrigins: ["http://a:1", "http://b:2"] }],
  ])("%s", (_case, argv, env, expected) => {
    expect(readListenConfig(argv, env)).toMatchObject(expected);
  });

  it.each([
    [["--port"]],
    [["--verbose", "yes"]],
    [["--port", "70000"]],
    [["--public-url", "https://library.example/api"]],
    [["--trusted-proxy", "proxy.internal"]],
    [["--database", "library.db"]],
  ])("refuses %j", (argv) => {
    expect(() => readListenConfig(argv, {})).toThrow();
  });

  it.each([
    ["a folder path", "/srv/objects", "not an object-store address: /srv/objects (expected s3://bucket?endpoint=…&region=…)"],
    ["another scheme", "https://media-library", "it must start with s3://"],
    ["credentials in the address", "s3://KEY:SECRET@media-library", "must not carry credentials: set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY instead"],
    ["a folder inside the bucket", "s3://media-library/decks", "names a bucket only"],
    ["an unknown setting", "s3://media-library?endpont=http://127.0.0.1:9000", "unknown object-store setting: endpont"],
    ["an endpoint with a path", "s3://media-library?endpoint=http://127.0.0.1:9000/bucket", "scheme, host and port only"],
    ["a bucket name with capitals", "s3://Media_Library", "not a bucket name: Media_Library"],
  ])("refuses an object store given as %s", (_case, address, sentence) => {
    expect(() => readListenConfig(["--object-store", address], {})).toThrow(sentence);
  });
});
