import type { FastifyRequest } from "fastify";
import { isAdminRole } from "@orvane/shared";
import type { ServerContext } from "./context.ts";
import { Refusal } from "./errors.ts";
import type { Session } from "./services/sessions.ts";

declare module "fastify" {
  interface FastifyRequest {
    session: Session | null;
  }
  interface FastifyContextConfig {
    /** The one route an account still on somebody else's password may call. */
    allowPendingPassword?: boolean;
  }
}

export function sessionOf(request: FastifyRequest): Session {
  if (!request.session) throw new Refusal(401, "Sign in to continue.");
  return request.session;
}

/** Catalogue editing and the vocabulary belong to administrators; operators and reps only read. */
export function requireAdmin(request: FastifyRequest): Session {
  const session = sessionOf(request);
  if (!isAdminRole(session.user.role)) throw new Refusal(403, "Only an administrator can do that.");
  return session;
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
