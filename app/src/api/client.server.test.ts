import { DEFAULT_TEST_ACCOUNTS, startTestServer, type TestServer } from "@orvane/server/src/testing.ts";
import { zAccountCreated, zFacetList, zPasswordReset, zStudioBoard } from "@orvane/shared";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ApiClient, ApiError, type TokenName, type TokenStore } from "./client.ts";
import { addFacetValue, listFacetValues, removeFacetValue } from "./facets.ts";
import { failureOf } from "./testing.ts";

// The client against the reference library server on an ephemeral port.

const FIFTEEN_MINUTES_AND_A_BIT = 16 * 60 * 1000;

let server: TestServer;
let clock = Date.now();

beforeAll(async () => {
  server = await startTestServer({
    now: () => clock,
    accounts: {
      ...DEFAULT_TEST_ACCOUNTS,
      revokedRep: { role: "rep", name: "Rory Revoked" },
      movingOperator: { role: "operator", name: "Mona Mover" },
    },
  });
});

afterAll(async () => {
  await server.close();
});

function memoryTokens(): TokenStore & { held: Map<TokenName, string> } {
  const held = new Map<TokenName, string>();
  return {
    held,
    read: async (name) => held.get(name) ?? null,
    write: async (name, value) => void held.set(name, value),
    clear: async () => held.clear(),
  };
}

async function signedIn(account: string, baseUrl = server.baseUrl) {
  const tokens = memoryTokens();
  const api = new ApiClient(baseUrl, tokens);
  const { email, password } = server.accounts[account]!;
  const result = await api.login({ email, password, deviceName: "Test laptop", platform: "web", appVersion: "0.1.28" });
  return { api, tokens, result };
}

describe("signing in", () => {
  it("stores both tokens and answers the account and the device", async () => {
    const { tokens, result, api } = await signedIn("rep");

    expect(result.user).toMatchObject({ email: server.accounts.rep!.email, role: "rep", mustChangePassword: false });
    expect(result.device).toMatchObject({ name: "Test laptop", platform: "web" });
    expect(tokens.held.get("accessToken")).toBe(result.accessToken);
    expect(tokens.held.get("refreshToken")).toBe(result.refreshToken);
    expect(await api.hasStoredRefreshToken()).toBe(true);
  });

  it("refuses a wrong password with the server's own sentence and stores nothing", async () => {
    const tokens = memoryTokens();
    const api = new ApiClient(server.baseUrl, tokens);
    const { email } = server.accounts.operator!;

    const failure = await failureOf(api.login({ email, password: "not the password", deviceName: "Laptop", platform: "web" }));

    expect({ status: failure.status, message: failure.message }).toEqual({
      status: 401,
      message: "That email and password do not match an account.",
    });
    expect(tokens.held.size).toBe(0);
  });

  it("shows the field refusal of a malformed sign-in body in place of the general sentence", async () => {
    const api = new ApiClient(server.baseUrl, memoryTokens());

    const failure = await failureOf(api.login({ email: "not an address", password: "x", deviceName: "Laptop", platform: "web" }));

    expect(failure.status).toBe(400);
    expect(failure.fieldError("email")).toBe(failure.message);
  });
});

describe("sessions", () => {
  it("refreshes an expired access token once, keeps the rotated refresh token and refreshes with it next time", async () => {
    const { api, tokens, result } = await signedIn("rep");
    clock += FIFTEEN_MINUTES_AND_A_BIT;

    await expect(listFacetValues(api)).resolves.toEqual({ sectors: [], serviceLines: [], regions: [] });
    expect(tokens.held.get("accessToken")).not.toBe(result.accessToken);
    const rotated = tokens.held.get("refreshToken");
    expect(rotated).not.toBe(result.refreshToken);

    clock += FIFTEEN_MINUTES_AND_A_BIT;
    await expect(listFacetValues(api)).resolves.toEqual({ sectors: [], serviceLines: [], regions: [] });
    expect(tokens.held.get("refreshToken")).not.toBe(rotated);
  });

  it("raises the refresh's refusal for a revoked device, clears the tokens, and then asks for a new sign-in", async () => {
    const rep = await signedIn("revokedRep");
    const admin = await signedIn("admin");
    // Resetting a password signs every device of the account out.
    await admin.api.sendJson(
      "POST",
      `/api/reps/${server.accounts.revokedRep!.id}/password`,
      { password: "Fresh-Harbour-Lantern-42" },
      zPasswordReset,
    );

    const revoked = await failureOf(rep.api.getJson("/api/facets", zFacetList));
    expect({ status: revoked.status, message: revoked.message }).toEqual({
      status: 401,
      message: "This device has been signed out. Sign in again.",
    });
    expect(await rep.api.hasStoredRefreshToken()).toBe(false);

    const afterwards = await failureOf(rep.api.getJson("/api/facets", zFacetList));
    expect({ status: afterwards.status, message: afterwards.message }).toEqual({
      status: 401,
      message: "No stored session. Sign in again.",
    });
  });

  it("signs out without asking the server", async () => {
    const { api, tokens } = await signedIn("operator");
    await api.signOut();

    expect(tokens.held.size).toBe(0);
    await expect(api.getJson("/api/facets", zFacetList)).rejects.toMatchObject({ message: "No stored session. Sign in again." });
  });
});

describe("answers and refusals", () => {
  it("uses an address configured with a trailing slash without it", async () => {
    const { api } = await signedIn("rep", `${server.baseUrl}/`);

    expect(api.baseUrl).toBe(server.baseUrl);
    await expect(listFacetValues(api)).resolves.toBeDefined();
  });

  it("words a route the server does not have as an older console", async () => {
    const { api } = await signedIn("admin");

    const failure = await failureOf(api.getJson("/api/no-such-route", zStudioBoard, "Could not load the studio board"));

    expect(failure.status).toBe(404);
    expect(failure.message).toBe(
      "Could not load the studio board: nothing is served at that address (404). The console may be older than this app.",
    );
  });

  it("shows field refusals in place of the general sentence and finds them by path", async () => {
    const { api } = await signedIn("admin");

    const failure = await failureOf(
      api.sendJson(
        "POST",
        "/api/reps",
        { email: "nobody", name: "", role: "rep", password: "Fresh-Harbour-Lantern-42" },
        zAccountCreated,
      ),
    );

    expect(failure.status).toBe(400);
    expect(failure.fieldError("email")).toBe("That is not a valid email address");
    expect(failure.fieldError("name")).toBe("A name is required");
    expect(failure.message).toBe(failure.details.map((detail) => detail.message).join(". "));
  });

  it("changes its own password and tells how many other devices were signed out", async () => {
    const other = await signedIn("movingOperator");
    const { api } = await signedIn("movingOperator");

    await expect(api.changePassword(server.accounts.movingOperator!.password, "Quiet-Meadow-Compass-77")).resolves.toBe(1);
    await expect(other.api.getJson("/api/facets", zFacetList)).rejects.toBeInstanceOf(ApiError);
  });
});

describe("facet values", () => {
  it("adds, lists and removes a workspace value", async () => {
    const { api } = await signedIn("admin");

    await expect(addFacetValue(api, "sectors", "Space Tourism")).resolves.toEqual({
      facet: "sectors",
      value: "space-tourism",
      added: true,
    });
    await expect(addFacetValue(api, "sectors", "space tourism")).resolves.toMatchObject({ added: false });
    expect((await listFacetValues(api)).sectors).toEqual(["space-tourism"]);
    await expect(removeFacetValue(api, "sectors", "space-tourism")).resolves.toEqual({ removed: true, usedBy: 0 });
    expect((await listFacetValues(api)).sectors).toEqual([]);
  });

  it("passes on the server's refusal of a rep's addition", async () => {
    const { api } = await signedIn("rep");

    const failure = await failureOf(addFacetValue(api, "regions", "Moon"));

    expect(failure.status).toBe(403);
    expect(failure.message).not.toMatch(/^Could not add that value/);
  });
});

it("sends no empty telemetry batch and counts it as accepted", async () => {
  const api = new ApiClient(server.baseUrl, memoryTokens());
  await expect(api.recordEvents([])).resolves.toEqual({ outcome: "recorded", refused: [] });
});
