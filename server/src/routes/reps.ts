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
import { allUsers, createAccount, removeAccount, revokeDevices, setActive, setPassword, studioUser, userById, type UserRow } from "../services/accounts.ts";
import { parseBody } from "../validation.ts";

const zSetActiveRequest = z.object({ active: z.boolean() });

const OWN_ACCOUNT = "This is your own account";

async function target(ctx: ServerContext, request: FastifyRequest, actor: UserRow): Promise<UserRow> {
  const user = await userById(ctx.db, idParam(request, "id"));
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
    const rows = await allUsers(ctx.db);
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
    const user = await target(ctx, request, actor);
    requireActOn(actor, user);
    const { active } = parseBody(zSetActiveRequest, request.body);
    await setActive(ctx.db, user.id, active);
    return { id: user.id, active };
  });

  app.delete("/api/reps/:id", { config: manager, schema: { response: { 200: zAccountRemoved } } }, async (request) => {
    const { user: actor } = sessionOf(request);
    const user = await target(ctx, request, actor);
    if (!mayRemoveRole(actor.role, user.role)) {
      throw new Refusal(403, `${roleWithArticle(actor.role)} cannot remove ${roleWithArticle(user.role, true)}.`);
    }
    const devicesRemoved = await removeAccount(ctx.db, user);
    return { id: user.id, name: user.name, email: user.email, devicesRemoved };
  });

  app.post("/api/reps/:id/password", { config: manager, schema: { response: { 200: zPasswordReset } } }, async (request) => {
    const { user: actor } = sessionOf(request);
    const user = await target(ctx, request, actor);
    requireActOn(actor, user);
    const { password } = parseBody(zResetPasswordRequest, request.body);
    const refusal = passwordRefusal(password, { email: user.email, name: user.name });
    if (refusal) throw fieldRefusal("password", refusal);
    await setPassword(ctx, user.id, password, true);
    return { id: user.id, devicesSignedOut: await revokeDevices(ctx.db, user.id) };
  });
}
