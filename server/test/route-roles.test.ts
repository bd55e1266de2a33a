import Fastify from "fastify";
import { afterAll, describe, expect, it } from "vitest";
import { guardRoutesByRole } from "../src/http.ts";
import { startTestServer } from "../src/testing.ts";
import { registeredRoutes, signIn } from "./support.ts";

// Lowest first: a route refuses every caller before its own role.
const CALLERS = ["anonymous", "rep", "operator", "admin"] as const;
type Caller = (typeof CALLERS)[number];

/** Somebody not signed in is asked to sign in; an account ranked too low is told what it lacks. */
const REFUSED_BELOW: Record<"operator" | "admin", string> = {
  operator: "Your account cannot manage the team.",
  admin: "Only an administrator can do that.",
};

function refusalOf(caller: Caller, role: Caller): { status: number; error: string } {
  if (caller === "anonymous" || role === "anonymous" || role === "rep") return { status: 401, error: "Sign in to continue." };
  return { status: 403, error: REFUSED_BELOW[role] };
}

const server = await startTestServer();
afterAll(() => server.close());
const routes = await registeredRoutes(server.ctx);
const tokens: Record<Caller, string | null> = {
  anonymous: null,
  rep: (await signIn(server, server.accounts.rep!)).accessToken,
  operator: (await signIn(server, server.accounts.operator!)).accessToken,
  admin: (await signIn(server, server.accounts.admin!)).accessToken,
};

/** Parameters name nothing that exists: the role is judged before any record is looked up. */
const pathOf = (url: string) => url.replace(/:[A-Za-z]+/g, "nothing-here").replace(/\*$/, "nothing-here");

async function answerTo(method: string, url: string, caller: Caller): Promise<{ status: number; error: unknown }> {
  const token = tokens[caller];
  const response = await fetch(server.baseUrl + pathOf(url), { method, headers: token ? { authorization: `Bearer ${token}` } : {} });
  const text = await response.text();
  return { status: response.status, error: text.startsWith("{") ? (JSON.parse(text) as { error?: unknown }).error : undefined };
}

describe("every route declares who may call it", () => {
  it("registers the routes the clients call", () => {
    expect(routes.map((route) => `${route.method} ${route.url}`)).toEqual(
      expect.arrayContaining(["POST /api/auth/login", "GET /api/sync/manifest", "GET /api/items", "GET /api/reps", "GET /files/:artifactId"]),
    );
  });

  it("will not register a route that declares nobody", () => {
    const app = Fastify();
    guardRoutesByRole(app, server.ctx);

    expect(() => app.get("/api/forgotten", async () => ({}))).toThrow("GET /api/forgotten does not declare the role that may call it");
  });

  it.each(routes)("$method $url declares $role and refuses everybody below it", async ({ method, url, role }) => {
    expect(CALLERS).toContain(role);
    const rank = CALLERS.indexOf(role!);
    for (const caller of CALLERS.slice(0, rank)) {
      const { status, error } = refusalOf(caller, role!);
      // A HEAD answer carries the status alone.
      expect({ caller, ...(await answerTo(method, url, caller)) }).toEqual({ caller, status, error: method === "HEAD" ? undefined : error });
    }
    if (role === "anonymous") return;
    const own = await answerTo(method, url, role!);
    expect([401, 403].includes(own.status) ? own.error : "admitted").toBe("admitted");
  });
});
