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
      target: { role: "admin", name: "Tara Target" },
      rotating: { role: "rep", name: "Rowan Rotating" },
      forgetful: { role: "rep", name: "Fern Forgetful" },
      besieged: { role: "rep", name: "Bea Besieged" },
      traveller: { role: "rep", name: "Tove Traveller" },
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

async function signInFrom(remoteAddress: string, email: string, password: string): Promise<{ status: number; body: unknown }> {
  const response = await server.app.inject({
    method: "POST",
    url: "/api/auth/login",
    remoteAddress,
    payload: { email, password, deviceName: "Somewhere", platform: "web" },
  });
  return { status: response.statusCode, body: response.json() };
}

describe("password guessing", () => {
  it("counts each guess before checking it, so of 40 parallel guesses only 10 are checked", async () => {
    const { email } = server.accounts.target!;
    const answers = await Promise.all(Array.from({ length: 40 }, (_, n) => signInFrom("203.0.113.7", email, `Guess-number-${n}`)));
    expect(answers.filter((answer) => answer.status === 401)).toHaveLength(10);
    expect(answers.filter((answer) => answer.status === 429)).toHaveLength(30);
    expect(answers.find((answer) => answer.status === 429)?.body).toEqual({
      error: "Too many failed sign-ins for this account from your network. Wait 15 minutes and try again.",
    });
  });

  it("holds back the guessing address, even with the right password, while the owner signs in from elsewhere", async () => {
    const { email, password } = server.accounts.target!;
    expect((await signInFrom("203.0.113.7", email, password)).status).toBe(429);
    expect((await signInFrom("198.51.100.20", email, password)).status).toBe(200);
  });

  it("limits one address guessing at many accounts, whether or not they exist", async () => {
    const answers = await Promise.all(
      Array.from({ length: 70 }, (_, n) => signInFrom("203.0.113.99", `made-up-${n}@example.test`, "Some-guess-1")),
    );
    // Past the hashing queue a guess is turned away with 503 unchecked; it still counts.
    expect(answers.filter((answer) => answer.status === 401 || answer.status === 503)).toHaveLength(50);
    expect(answers.filter((answer) => answer.status === 429)).toHaveLength(20);
  });

  it("caps failed sign-ins per account from everywhere, while the owner's signed-in device keeps refreshing", async () => {
    const { email, password } = server.accounts.besieged!;
    const laptop = await signIn(server, server.accounts.besieged!);
    const answers = await Promise.all(Array.from({ length: 40 }, (_, n) => signInFrom(`192.0.2.${n + 1}`, email, `Guess-number-${n}`)));
    expect(answers.filter((answer) => answer.status === 401)).toHaveLength(30);
    expect(answers.filter((answer) => answer.status === 429)).toHaveLength(10);
    const fromElsewhere = await signInFrom("198.51.100.77", email, password);
    expect(fromElsewhere).toEqual({
      status: 429,
      body: { error: "Too many failed sign-ins for this account. Wait 15 minutes and try again; devices already signed in keep working." },
    });
    const refreshed = await call(server, "POST", "/api/auth/refresh", { body: { refreshToken: laptop.refreshToken } });
    expect(refreshed.status).toBe(200);
    clock += 15 * 60 * 1000;
    expect((await signInFrom("198.51.100.77", email, password)).status).toBe(200);
  });

  it("refuses a sign-in that would make one device too many for an hour", async () => {
    const { email, password } = server.accounts.traveller!;
    const answers = [];
    for (let n = 0; n < 31; n += 1) answers.push(await signInFrom(`198.51.100.${n + 1}`, email, password));
    expect(answers.filter((answer) => answer.status === 200)).toHaveLength(30);
    expect(answers.find((answer) => answer.status !== 200)).toEqual({
      status: 429,
      body: { error: "This account has signed in on too many new devices in the last hour. Wait an hour, or keep using a device that is already signed in." },
    });
    expect(await server.ctx.db.get("SELECT COUNT(*) AS n FROM devices WHERE user_id = ?", [server.accounts.traveller!.id])).toEqual({ n: 30 });
  });

  it("limits current-password guesses on the password change, counted before the check", async () => {
    const session = await signIn(server, server.accounts.forgetful!);
    const change = (currentPassword: string) =>
      call(server, "POST", "/api/auth/password", { token: session.accessToken, body: { currentPassword, newPassword: "Quite-New-Secret-77" } });
    const guesses = await Promise.all(Array.from({ length: 8 }, (_, n) => change(`wrong-${n}`)));
    expect(guesses.map((guess) => guess.status).sort()).toEqual([400, 400, 400, 400, 400, 429, 429, 429]);
    expect((await change(server.accounts.forgetful!.password)).status).toBe(429);
  });
});

describe("behind a trusted proxy", () => {
  let proxied: TestServer;
  beforeAll(async () => {
    proxied = await startTestServer({ accounts: { rep: { role: "rep" } }, trustedProxies: ["10.0.0.5"] });
  });
  afterAll(() => proxied.close());

  const guess = (remoteAddress: string, forwardedFor: string, password = "Not-the-password-1") =>
    proxied.app.inject({
      method: "POST",
      url: "/api/auth/login",
      remoteAddress,
      headers: { "x-forwarded-for": forwardedFor },
      payload: { email: proxied.accounts.rep!.email, password, deviceName: "Somewhere", platform: "web" },
    });

  it("counts guesses per forwarded client through the proxy, and per sender when anybody else forwards", async () => {
    const throughProxy = await Promise.all(Array.from({ length: 11 }, () => guess("10.0.0.5", "203.0.113.50")));
    expect(throughProxy.map((answer) => answer.statusCode).sort()).toEqual([...Array(10).fill(401), 429]);
    expect((await guess("10.0.0.5", "203.0.113.51", proxied.accounts.rep!.password)).statusCode).toBe(200);

    const spoofed = await Promise.all(Array.from({ length: 11 }, (_, n) => guess("192.0.2.200", `198.51.100.${n + 1}`)));
    expect(spoofed.map((answer) => answer.statusCode).sort()).toEqual([...Array(10).fill(401), 429]);
  });
});

describe("refresh token rotation", () => {
  const refresh = (refreshToken: string) => call(server, "POST", "/api/auth/refresh", { body: { refreshToken } });

  it("hands out a new refresh token at every refresh, uncacheable, and the new one works", async () => {
    const session = await signIn(server, server.accounts.rotating!);
    const first = await refresh(session.refreshToken);
    expect(first.status).toBe(200);
    expect(first.headers.get("cache-control")).toBe("no-store");
    const next = (first.body as { refreshToken: string }).refreshToken;
    expect(next).toEqual(expect.any(String));
    expect(next).not.toBe(session.refreshToken);
    expect((await refresh(next)).status).toBe(200);
  });

  it("signs the device out when a spent refresh token comes back", async () => {
    const session = await signIn(server, server.accounts.rotating!);
    const owner = (await refresh(session.refreshToken)).body as { accessToken: string; refreshToken: string };
    clock += 60_000;
    expect(await refresh(session.refreshToken)).toMatchObject({ status: 401, body: { error: "This device has been signed out. Sign in again." } });
    expect((await refresh(owner.refreshToken)).status).toBe(401);
    expect((await call(server, "GET", "/api/facets", { token: owner.accessToken })).status).toBe(401);
  });

  it("takes a refresh retried at once (its answer lost) as a retry, not as theft", async () => {
    const session = await signIn(server, server.accounts.rotating!);
    expect((await refresh(session.refreshToken)).status).toBe(200);
    const retried = await refresh(session.refreshToken);
    expect(retried.status).toBe(200);
    expect((await refresh((retried.body as { refreshToken: string }).refreshToken)).status).toBe(200);
  });

  it("expires a refresh token unused for 30 days", async () => {
    const session = await signIn(server, server.accounts.rotating!);
    clock += 31 * 24 * 60 * 60 * 1000;
    expect(await refresh(session.refreshToken)).toMatchObject({
      status: 401,
      body: { error: "Your sign-in on this device has expired. Sign in again." },
    });
  });

  it("keeps one device row per live sign-in", async () => {
    for (let n = 0; n < 3; n += 1) await signIn(server, server.accounts.rotating!);
    const admin = await signIn(server, server.accounts.admin!);
    await call(server, "POST", `/api/reps/${server.accounts.rotating!.id}/password`, { token: admin.accessToken, body: { password: "Rotated-Secret-55" } });
    server.accounts.rotating!.password = "Rotated-Secret-55";
    await signIn(server, server.accounts.rotating!);
    const { count } = (await server.ctx.db.get<{ count: number }>("SELECT COUNT(*) AS count FROM devices WHERE user_id = ?", [server.accounts.rotating!.id]))!;
    expect(count).toBe(1);
  });
});
