import {
  compareRoleRank,
  mayActOnRole,
  mayRemoveRole,
  passwordRefusal,
  roleWithArticle,
  rolesAssignableBy,
  zAccessChanged,
  zAccountCreated,
  zAccountRemoved,
  zInviteRepRequest,
  zPasswordReset,
  zResetPasswordRequest,
  zStudioUserList,
} from "@orvane/shared";
import type { FastifyInstance, FastifyRequest } from "fastify";
import { z } from "zod";
import type { ServerContext } from "../context.ts";
import { fieldRefusal, notFound, Refusal } from "../errors.ts";
import { idParam, sessionOf } from "../http.ts";
import { createAccount, revokeDevices, setPassword, studioUser, userById, type UserRow } from "../services/accounts.ts";
import { parseBody } from "../validation.ts";

const zSetActiveRequest = z.object({ active: z.boolean() });

const OWN_ACCOUNT = "This is your own account";

function target(ctx: ServerContext, request: FastifyRequest, actor: UserRow): UserRow {
  const user = userById(ctx.db, idParam(request, "id"));
  if (!user) throw notFound("account");
  if (user.id === actor.id) throw new Refusal(403, OWN_ACCOUNT);
  return user;
}

function requireActOn(actor: UserRow, user: UserRow): void {
  if (!mayActOnRole(actor.role, user.role)) {
    throw new Refusal(403, `Only somebody ranked above ${roleWithArticle(user.role, true)} can change that account.`);
  }
}

export function registerReps(app: FastifyInstance, ctx: ServerContext): void {
  // Somebody with nobody beneath them has no team to manage: operators and above.
  const manager = { role: "operator" } as const;
  app.get("/api/reps", { config: manager, schema: { response: { 200: zStudioUserList } } }, async () => {
    const rows = ctx.db.prepare("SELECT * FROM users ORDER BY name COLLATE NOCASE, email").all() as UserRow[];
    rows.sort((a, b) => compareRoleRank(a.role, b.role));
    return { users: rows.map(studioUser) };
  });

  app.post("/api/reps", { config: manager, schema: { response: { 201: zAccountCreated } } }, async (request, reply) => {
    const { user: actor } = sessionOf(request);
    const body = parseBody(zInviteRepRequest, request.body);
    if (!rolesAssignableBy(actor.role).includes(body.role)) {
      throw new Refusal(403, `${roleWithArticle(actor.role)} cannot add ${roleWithArticle(body.role, true)}.`);
    }
    // Somebody else chose this password, so its owner must replace it at first sign-in.
    const created = await createAccount(ctx, { ...body, mustChangePassword: true });
    return reply.code(201).send({ id: created.id });
  });

  app.patch("/api/reps/:id", { config: manager, schema: { response: { 200: zAccessChanged } } }, async (request) => {
    const { user: actor } = sessionOf(request);
    const user = target(ctx, request, actor);
    requireActOn(actor, user);
    const { active } = parseBody(zSetActiveRequest, request.body);
    ctx.db.prepare("UPDATE users SET active = ? WHERE id = ?").run(active ? 1 : 0, user.id);
    return { id: user.id, active };
  });

  app.delete("/api/reps/:id", { config: manager, schema: { response: { 200: zAccountRemoved } } }, async (request) => {
    const { user: actor } = sessionOf(request);
    const user = target(ctx, request, actor);
    if (!mayRemoveRole(actor.role, user.role)) {
      throw new Refusal(403, `${roleWithArticle(actor.role)} cannot remove ${roleWithArticle(user.role, true)}.`);
    }
    return ctx.db.transaction(() => {
      if (user.role === "super_admin") {
        const { count } = ctx.db.prepare("SELECT COUNT(*) AS count FROM users WHERE role = 'super_admin'").get() as { count: number };
        if (count <= 1) throw new Refusal(409, "The workspace needs a super admin, so the last one cannot be removed.");
      }
      const devicesRemoved = revokeDevices(ctx.db, user.id);
      ctx.db.prepare("UPDATE events SET user_id = NULL WHERE user_id = ?").run(user.id);
      ctx.db.prepare("DELETE FROM users WHERE id = ?").run(user.id);
      return { id: user.id, name: user.name, email: user.email, devicesRemoved };
    })();
  });

  app.post("/api/reps/:id/password", { config: manager, schema: { response: { 200: zPasswordReset } } }, async (request) => {
    const { user: actor } = sessionOf(request);
    const user = target(ctx, request, actor);
    requireActOn(actor, user);
    const { password } = parseBody(zResetPasswordRequest, request.body);
    const refusal = passwordRefusal(password, { email: user.email, name: user.name });
    if (refusal) throw fieldRefusal("password", refusal);
    await setPassword(ctx, user.id, password, true);
    return { id: user.id, devicesSignedOut: revokeDevices(ctx.db, user.id) };
  });
}
