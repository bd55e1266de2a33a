import { zFacetList, zItemArchived, zStudioBoard } from "@orvane/shared";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiClient, ApiError, defaultBaseUrl, type TokenName, type TokenStore } from "./client.ts";
import { libraryServerUrl } from "../../build-settings.ts";

// Only what a real server cannot be made to do on cue is faked here; the rest of the
// client is exercised against the reference server in client.server.test.ts.

const BASE = "http://library.test";

function memoryTokens(initial: Partial<Record<TokenName, string>> = {}): TokenStore & { held: Map<TokenName, string> } {
  const held = new Map(Object.entries(initial) as [TokenName, string][]);
  return {
    held,
    read: async (name) => held.get(name) ?? null,
    write: async (name, value) => void held.set(name, value),
    clear: async () => held.clear(),
  };
}

interface SeenRequest {
  url: string;
  method: string;
  authorization: string | null;
  body: string | null;
}

/** A fetch that records each request and answers through the given handler. */
function stubFetch(answer: (request: SeenRequest) => Response | Promise<Response>): SeenRequest[] {
  const seen: SeenRequest[] = [];
  vi.stubGlobal("fetch", async (url: string, init: RequestInit = {}) => {
    const request = {
      url,
      method: init.method ?? "GET",
      authorization: new Headers(init.headers).get("authorization"),
      body: typeof init.body === "string" ? init.body : null,
    };
    seen.push(request);
    return answer(request);
  });
  return seen;
}

const json = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });

const freshSession = () =>
  json(200, {
    accessToken: "fresh",
    accessTokenExpiresIn: 900,
    user: { id: "usr_1", name: "Riley Rep", email: "riley@example.test", role: "rep", mustChangePassword: false },
  });

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("token refresh", () => {
  it("answers two simultaneous 401s with one refresh and sends both calls again with the new token", async () => {
    let releaseRefresh = () => {};
    const refreshAnswered = new Promise<void>((resolve) => (releaseRefresh = resolve));
    const seen = stubFetch(async (request) => {
      if (request.url.endsWith("/api/auth/refresh")) {
        await refreshAnswered;
        return freshSession();
      }
      return request.authorization === "Bearer fresh" ? json(200, { added: { sectors: [request.url] } }) : json(401, { error: "Expired" });
    });
    const tokens = memoryTokens({ accessToken: "stale", refreshToken: "long-lived" });
    const api = new ApiClient(BASE, tokens);

    const both = Promise.all([api.getJson("/api/a", zFacetList), api.getJson("/api/b", zFacetList)]);
    await vi.waitFor(() => expect(seen.filter((r) => r.url.endsWith("/refresh"))).toHaveLength(1));
    releaseRefresh();

    expect((await both).map((answer) => answer.added.sectors)).toEqual([[`${BASE}/api/a`], [`${BASE}/api/b`]]);
    expect(seen.filter((r) => r.url.endsWith("/refresh"))).toHaveLength(1);
    expect(tokens.held.get("accessToken")).toBe("fresh");
  });

  it("hands a second 401 back to the caller after exactly one refresh", async () => {
    const seen = stubFetch((request) =>
      request.url.endsWith("/api/auth/refresh") ? freshSession() : json(401, { error: "This device was signed out." }),
    );
    const api = new ApiClient(BASE, memoryTokens({ accessToken: "stale", refreshToken: "long-lived" }));

    await expect(api.getJson("/api/facets", zFacetList)).rejects.toMatchObject({ status: 401, message: "This device was signed out." });
    expect(seen.map((r) => `${r.url.slice(BASE.length)} ${r.authorization}`)).toEqual([
      "/api/facets Bearer stale",
      "/api/auth/refresh null",
      "/api/facets Bearer fresh",
    ]);
  });

  it.each([
    { status: 401, tokensKept: false },
    { status: 403, tokensKept: true },
    { status: 503, tokensKept: true },
  ])("a refresh answered $status keeps the stored tokens: $tokensKept", async ({ status, tokensKept }) => {
    stubFetch((request) =>
      request.url.endsWith("/api/auth/refresh") ? new Response("", { status }) : json(401, { error: "Expired" }),
    );
    const api = new ApiClient(BASE, memoryTokens({ accessToken: "stale", refreshToken: "long-lived" }));

    const failure = await api.getManifest().catch((error: unknown) => error);

    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ status, message: "Session expired. Sign in again." });
    expect(await api.hasStoredRefreshToken()).toBe(tokensKept);
  });
});

describe("reading answers", () => {
  it("turns a proxy's HTML 502 page into the fallback sentence with the status", async () => {
    stubFetch(() => new Response("<html><body>Bad gateway</body></html>", { status: 502 }));
    const api = new ApiClient(BASE, memoryTokens({ accessToken: "t" }));

    await expect(api.getJson("/api/publish-board", zStudioBoard, "Could not load the studio board")).rejects.toMatchObject({
      name: "ApiError",
      status: 502,
      message: "Could not load the studio board (502)",
      details: [],
    });
  });

  it("returns nothing for an empty 204 answer to a DELETE", async () => {
    const seen = stubFetch(() => new Response(null, { status: 204 }));
    const api = new ApiClient(BASE, memoryTokens({ accessToken: "t" }));

    await expect(api.sendJson("DELETE", "/api/items/7", undefined, zItemArchived.optional())).resolves.toBeUndefined();
    expect(seen).toEqual([{ url: `${BASE}/api/items/7`, method: "DELETE", authorization: "Bearer t", body: null }]);
  });

  // A hotel or airport network answers 200 with a page of its own.
  it.each([
    {
      call: "login",
      run: (api: ApiClient) => api.login({ email: "a@b.co", password: "x", deviceName: "Laptop", platform: "web" }),
      message: "Sign-in failed (200)",
    },
    {
      call: "getManifest",
      run: (api: ApiClient) => api.getManifest(),
      message: "Could not fetch the portfolio catalog",
    },
  ])("refuses a captive portal's page answered to $call instead of taking it as an answer", async ({ run, message }) => {
    stubFetch(() => new Response("<html>Welcome to the hotel network</html>", { status: 200 }));
    const tokens = memoryTokens({ accessToken: "t" });

    await expect(run(new ApiClient(BASE, tokens))).rejects.toMatchObject({ name: "ApiError", message });
    expect([...tokens.held.keys()]).toEqual(["accessToken"]);
    expect(tokens.held.get("accessToken")).toBe("t");
  });
});

describe("answers outside their rule", () => {
  const UNREADABLE = "the console answered in a form this app cannot read. Update this app, or ask for the console to be updated.";
  const grant = { url: "/files/a", artifactId: "a", filename: "a.mp4", mime: "video/mp4", sizeBytes: 10, checksumSha256: "ab" };
  const manifest = { revision: 1, generatedAt: "2026-03-01T09:30:00.000Z", workspaceId: "w", contentHash: "h", removed: [] };

  // Each answer would have been taken whole as its record: a string size handed to the shell,
  // an item without files planned for download, a board without counts drawn as zeros.
  it.each([
    {
      call: "getManifest",
      answer: { ...manifest, items: [{ itemId: "i", title: "An item", kind: "video" }] },
      run: (api: ApiClient) => api.getManifest(),
      sentence: "Could not fetch the portfolio catalog",
    },
    {
      call: "getDownloadGrant",
      answer: { ...grant, sizeBytes: "10" },
      run: (api: ApiClient) => api.getDownloadGrant("a"),
      sentence: "Could not obtain a download link",
    },
    {
      call: "getDownloadGrants",
      answer: { grants: [{ artifactId: "a" }] },
      run: (api: ApiClient) => api.getDownloadGrants(["a"]),
      sentence: "Could not obtain download links",
    },
    {
      call: "getJson",
      answer: { revision: 3 },
      run: (api: ApiClient) => api.getJson("/api/publish-board", zStudioBoard, "Could not load the studio board"),
      sentence: "Could not load the studio board",
    },
  ])("refuses $call's answer with a sentence that says what to update", async ({ answer, run, sentence }) => {
    stubFetch(() => json(200, answer));

    await expect(run(new ApiClient(BASE, memoryTokens({ accessToken: "t" })))).rejects.toMatchObject({
      name: "ApiError",
      status: 200,
      message: `${sentence}: ${UNREADABLE}`,
    });
  });

  it("stores no session from a sign-in answer that names no account", async () => {
    stubFetch(() => json(200, { accessToken: "a", refreshToken: "r", accessTokenExpiresIn: 900 }));
    const tokens = memoryTokens();

    const signingIn = new ApiClient(BASE, tokens).login({ email: "r@example.test", password: "p", deviceName: "Laptop", platform: "web" });

    await expect(signingIn).rejects.toMatchObject({ name: "ApiError", message: "Sign-in failed (200)" });
    expect(tokens.held.size).toBe(0);
  });

  it("reads a manifest of an older server, which sends no removals, as removing nothing", async () => {
    const { removed: _, ...older } = manifest;
    stubFetch(() => json(200, { ...older, items: [] }));

    await expect(new ApiClient(BASE, memoryTokens({ accessToken: "t" })).getManifest()).resolves.toMatchObject({ removed: [] });
  });
});

describe("recording presentation events", () => {
  const event = {
    deviceId: "", itemId: "a", versionId: null, runOfShowId: null,
    startedAt: "2026-03-01T09:30:00.000Z", endedAt: "2026-03-01T09:31:00.000Z", dwellMs: 60_000, repRating: null,
  };

  it.each([
    ["events refused by position", () => json(200, { accepted: 1, ignored: 0, refused: [{ index: 1, message: "A viewing lasts less than a day" }] }), { outcome: "recorded", refused: [1] }],
    ["a server that names no refusals", () => json(200, { accepted: 2, ignored: 0 }), { outcome: "recorded", refused: [] }],
    ["a batch that is no list of events", () => json(400, { error: "Request body failed validation" }), { outcome: "malformed" }],
    ["a batch too large", () => json(413, { error: "Too large" }), { outcome: "malformed" }],
    ["a limit reached", () => json(429, { error: "Later" }), { outcome: "later" }],
    ["a server fault", () => new Response("", { status: 503 }), { outcome: "later" }],
    ["no network", () => Promise.reject(new TypeError("Load failed")), { outcome: "later" }],
  ])("reads %s", async (_name, answer, expected) => {
    stubFetch(answer);
    const api = new ApiClient(BASE, memoryTokens({ accessToken: "t" }));
    await expect(api.recordEvents([event, { ...event, dwellMs: 90_000_000 }])).resolves.toEqual(expected);
  });
});

describe("ApiError", () => {
  it("shows the field refusals in place of the general sentence and finds them by path", () => {
    const error = new ApiError(400, "Request body failed validation", [
      { path: "email", message: "That is not a valid email address" },
      { path: "password", message: "Use at least 12 characters" },
      { path: "password", message: "A second reason" },
    ]);

    expect(error.message).toBe("That is not a valid email address. Use at least 12 characters. A second reason");
    expect(error.fieldError("password")).toBe("Use at least 12 characters");
    expect(error.fieldError("name")).toBeNull();
  });
});

it("takes the default address from the build setting, without a trailing slash", () => {
  expect(defaultBaseUrl()).toBe(libraryServerUrl.replace(/\/$/, ""));
});
