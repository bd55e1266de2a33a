import { describe, expect, it } from "vitest";
import { DEFAULT_DATA_DIR, readListenConfig } from "../src/config.ts";

describe("listen options", () => {
  it.each([
    ["defaults", [], {}, { host: "127.0.0.1", port: 3000, dataDir: DEFAULT_DATA_DIR, allowedOrigins: ["app://ui", "http://127.0.0.1:5273", "http://localhost:5273"], trustedProxies: [] }],
    ["the environment", [], { ORVANE_SERVER_PORT: "4100", ORVANE_SERVER_DATA_DIR: "elsewhere", ORVANE_SERVER_ALLOWED_ORIGINS: "app://ui, http://127.0.0.1:9000" }, { port: 4100, dataDir: "elsewhere", allowedOrigins: ["app://ui", "http://127.0.0.1:9000"] }],
    ["a public address", ["--public-url", "https://library.example"], { ORVANE_SERVER_PUBLIC_URL: "https://other.example" }, { publicUrl: "https://library.example" }],
    ["trusted proxies", ["--trusted-proxy", "10.0.0.5", "--trusted-proxy", "::1"], { ORVANE_SERVER_TRUSTED_PROXIES: "10.9.9.9" }, { trustedProxies: ["10.0.0.5", "::1"] }],
    ["trusted proxies from the environment", [], { ORVANE_SERVER_TRUSTED_PROXIES: "10.0.0.5, 10.0.0.6" }, { trustedProxies: ["10.0.0.5", "10.0.0.6"] }],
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
  ])("refuses %j", (argv) => {
    expect(() => readListenConfig(argv, {})).toThrow();
  });
});
