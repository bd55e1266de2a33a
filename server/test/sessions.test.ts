import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestServer, type TestServer } from "../src/testing.ts";
import { call, signIn } from "./support.ts";

let clock = Date.parse("2026-03-01T09:00:00.000Z");
let server: TestServer;

beforeAll(async () => {
  server = await startTestServer({
    now: () => clock,
    accounts: {
      admin: { role: "admin", name: "Alex Admin" },
      rep: { role: "rep", name: "Riley Rep" },
      fresh: { role: "rep", name: "Frankie Fresh", mustChangePassword: true },
      closed: { role: "rep", name: "Casey Closed", active: false },
      steady: { role: "operator", name: "Sasha Steady" },
    },
  });
});
afterAll(() => server.close());

describe("sign-in", () => {
  it("answers tokens, the device and the account", async () => {
    const { status, body } = await call(server, "POST", "/api/auth/login", {
      body: { email: server.accounts.rep!.email.toUpperCase(), password: server.accounts.rep!.password, deviceName: "Riley's laptop", platform: "windows", appVersion: "1.2.0" },
    });
    expect(status).toBe(200);
    expect(body).toMatchObject({
      accessTokenExpiresIn: 900,
      device: { name: "Riley's laptop", platform: "windows" },
      user: { email: server.accounts.rep!.email, role: "rep", name: "Riley Rep", mustChangePassword: false },
    });
  });

  it.each([
    ["a wrong password", { email: "rep@example.test", password: "not-the-password" }, 401, "That email and password do not match an account."],
    ["an unknown address", { email: "nobody@example.test", password: "whatever-it-is" }, 401, "That email and password do not match an account."],
  ])("refuses %s", async (_case, credentials, status, error) => {
    const response = await call(server, "POST", "/api/auth/login", { body: { ...credentials, deviceName: "x", platform: "web" } });
    expect(response).toMatchObject({ status, body: { error } });
  });

  it("refuses a disabled account with 403 once the password is right", async () => {
    const response = await call(server, "POST", "/api/auth/login", {
      body: { email: server.accounts.closed!.email, password: server.accounts.closed!.password, deviceName: "x", platform: "web" },
    });
    expect(response.status).toBe(403);
    expect(response.body).toEqual({ error: expect.stringContaining("disabled") });
  });

  it("refuses a body that breaks the rules with field details", async () => {
    const response = await call(server, "POST", "/api/auth/login", { body: { email: "not-an-address", password: "", platform: "linux" } });
    expect(response.status).toBe(400);
    const body = response.body as { error: string; details: { path: string }[] };
    expect(body.error).toBe("Request body failed validation");
    expect(body.details.map((detail) => detail.path).sort()).toEqual(["deviceName", "email", "password", "platform"]);
  });
});

describe("tokens", () => {
  it("401 on an expired access token, then refresh mints a working one", async () => {
    const session = await signIn(server, server.accounts.rep!);
    expect((await call(server, "GET", "/api/facets", { token: session.accessToken })).status).toBe(200);
    clock += 16 * 60 * 1000;
    expect(await call(server, "GET", "/api/facets", { token: session.accessToken })).toMatchObject({
      status: 401,
      body: { error: "Your session has expired." },
    });
    const refreshed = await call(server, "POST", "/api/auth/refresh", { body: { refreshToken: session.refreshToken } });
    expect(refreshed.status).toBe(200);
    const { accessToken, user } = refreshed.body as { accessToken: string; user: { role: string } };
    expect(user.role).toBe("rep");
    expect((await call(server, "GET", "/api/facets", { token: accessToken })).status).toBe(200);
  });

  it.each([
    ["garbage", "x.y"],
    ["a forged signature", "eyJzdWIiOiJ1In0.AAAA"],
  ])("refuses %s as a bearer token with 401", async (_case, token) => {
    expect((await call(server, "GET", "/api/facets", { token })).status).toBe(401);
  });

  it("a password reset revokes the device: its access token and its refresh token stop working", async () => {
    const admin = await signIn(server, server.accounts.admin!);
    const rep = await signIn(server, server.accounts.rep!);
    const reset = await call(server, "POST", `/api/reps/${server.accounts.rep!.id}/password`, {
      token: admin.accessToken,
      body: { password: "Brand-new-Secret-42" },
    });
    expect(reset.status).toBe(200);
    expect((reset.body as { devicesSignedOut: number }).devicesSignedOut).toBeGreaterThanOrEqual(1);
    expect((await call(server, "GET", "/api/facets", { token: rep.accessToken })).status).toBe(401);
    expect((await call(server, "POST", "/api/auth/refresh", { body: { refreshToken: rep.refreshToken } })).status).toBe(401);
    server.accounts.rep!.password = "Brand-new-Secret-42";
  });
});

describe("an account on a password somebody else chose", () => {
  it("is refused everywhere but the password change, which clears the state and signs other devices out", async () => {
    const fresh = server.accounts.fresh!;
    const other = await signIn(server, fresh);
    const session = await signIn(server, fresh);
    expect((await call(server, "GET", "/api/facets", { token: session.accessToken })).status).toBe(403);

    const refresh = await call(server, "POST", "/api/auth/refresh", { body: { refreshToken: session.refreshToken } });
    expect(refresh.body).toMatchObject({ user: { mustChangePassword: true } });

    const wrongCurrent = await call(server, "POST", "/api/auth/password", {
      token: session.accessToken,
      body: { currentPassword: "wrong", newPassword: "Another-Good-Secret-9" },
    });
    expect(wrongCurrent.body).toMatchObject({ details: [{ path: "currentPassword" }] });

    const personal = await call(server, "POST", "/api/auth/password", {
      token: session.accessToken,
      body: { currentPassword: fresh.password, newPassword: "Frankie-Secret-99!" },
    });
    expect(personal.body).toMatchObject({
      details: [{ path: "newPassword", message: "A password must not be your own name or email address" }],
    });

    const changed = await call(server, "POST", "/api/auth/password", {
      token: session.accessToken,
      body: { currentPassword: fresh.password, newPassword: "Another-Good-Secret-9" },
    });
    expect(changed).toMatchObject({ status: 200, body: { otherDevicesSignedOut: 1 } });
    expect((await call(server, "GET", "/api/facets", { token: session.accessToken })).status).toBe(200);
    expect((await call(server, "GET", "/api/facets", { token: other.accessToken })).status).toBe(401);
  });
});

describe("a disabled account", () => {
  it("answers 403 on its open session and on refresh", async () => {
    const admin = await signIn(server, server.accounts.admin!);
    const steady = await signIn(server, server.accounts.steady!);
    const disable = await call(server, "PATCH", `/api/reps/${server.accounts.steady!.id}`, { token: admin.accessToken, body: { active: false } });
    expect(disable.status).toBe(200);
    expect((await call(server, "GET", "/api/facets", { token: steady.accessToken })).status).toBe(403);
    const refresh = await call(server, "POST", "/api/auth/refresh", { body: { refreshToken: steady.refreshToken } });
    expect(refresh.status).toBe(403);
    await call(server, "PATCH", `/api/reps/${server.accounts.steady!.id}`, { token: admin.accessToken, body: { active: true } });
    expect((await call(server, "GET", "/api/facets", { token: steady.accessToken })).status).toBe(200);
  });
});
