import type { FastifyInstance, FastifyRequest, FastifySchema, FastifySerializerCompiler } from "fastify";
import { roleRank, type UserRole } from "@orvane/shared";
import type { z } from "zod";
import type { ServerContext } from "./context.ts";
import { Refusal } from "./errors.ts";
import { authenticate, type Session } from "./services/sessions.ts";

/** Who may call a route: anybody, or a signed-in account of at least this role. */
export type RouteRole = "anonymous" | Extract<UserRole, "rep" | "operator" | "admin">;

declare module "fastify" {
  interface FastifyRequest {
    session: Session | null;
  }
  interface FastifyContextConfig {
    /** Who may call the route; the role hook refuses everybody ranked below it. */
    role?: RouteRole;
    /** The one route an account still on somebody else's password may call. */
    allowPendingPassword?: boolean;
  }
}

/** Catalogue editing and the vocabulary belong to administrators; somebody with nobody beneath them has no team. */
const BELOW_ROLE: Readonly<Record<"operator" | "admin", string>> = {
  operator: "Your account cannot manage the team.",
  admin: "Only an administrator can do that.",
};

/**
 * Every route declares who may call it, and one hook refuses everybody below: a guard a handler
 * has to remember is a guard one handler forgets. A route that declares nobody is refused when
 * it is registered, so it never serves anyone.
 */
export function guardRoutesByRole(app: FastifyInstance, ctx: ServerContext): void {
  app.decorateRequest("session", null);
  app.addHook("onRoute", (route) => {
    if (!route.config?.role) throw new Error(`${String(route.method)} ${route.url} does not declare the role that may call it`);
  });
  // Before the body is read: a caller without a valid token or rank costs no parsing at all.
  app.addHook("onRequest", async (request) => {
    const { role, allowPendingPassword } = request.routeOptions.config;
    if (role === "anonymous") return;
    const session = await authenticate(ctx, request.headers.authorization, allowPendingPassword ? "allow" : "enforce");
    if ((role === "operator" || role === "admin") && roleRank(session.user.role) < roleRank(role)) {
      throw new Refusal(403, BELOW_ROLE[role]);
    }
    request.session = session;
  });
}

export function sessionOf(request: FastifyRequest): Session {
  if (!request.session) throw new Refusal(401, "Sign in to continue.");
  return request.session;
}

/**
 * Routes declare the zod rule of each answer they give. A deployment writes answers as they are:
 * the clients check what they read, so a second walk here would only slow every reply (the
 * manifest, text written once per catalogue revision, never passes through here at all). Test
 * servers check each answer against its rule, so an answer that drifts fails a test, not a laptop.
 */
export function answerWriter(answers: "checked" | "unchecked"): FastifySerializerCompiler<FastifySchema> {
  return ({ schema, method, url, httpStatus }) => {
    if (answers === "unchecked") return (data) => JSON.stringify(data);
    const rule = schema as z.ZodType;
    return (data) => {
      const reading = rule.safeParse(data);
      if (!reading.success) throw new Error(`${method} ${url} answered ${httpStatus} outside its rule: ${reading.error.message}`);
      return JSON.stringify(data);
    };
  };
}

/**
 * The origin signed addresses are built on: the configured public address when there is one;
 * otherwise (development) the one the caller reached us on, which the app already trusts.
 */
export function originOf(ctx: ServerContext, request: FastifyRequest): string {
  return ctx.publicUrl ?? `${request.protocol}://${request.host}`;
}

export function idParam(request: FastifyRequest, name: string): string {
  const value = (request.params as Record<string, string | undefined>)[name];
  return value ?? "";
}
