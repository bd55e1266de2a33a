import { passwordRefusal, zChangePasswordRequest, zLoginRequest, zRefreshRequest } from "@orvane/shared";
import type { FastifyInstance } from "fastify";
import type { ServerContext } from "../context.ts";
import { verifyPassword } from "../crypto/passwords.ts";
import { fieldRefusal } from "../errors.ts";
import { sessionOf } from "../http.ts";
import { revokeDevices, setPassword } from "../services/accounts.ts";
import { refreshSession, signIn, SignInThrottle } from "../services/sessions.ts";
import { parseBody } from "../validation.ts";

export function registerSignIn(app: FastifyInstance, ctx: ServerContext): void {
  const throttle = new SignInThrottle();
  app.post("/api/auth/login", async (request) => signIn(ctx, throttle, parseBody(zLoginRequest, request.body)));
  app.post("/api/auth/refresh", async (request) => refreshSession(ctx, parseBody(zRefreshRequest, request.body).refreshToken));
}

export function registerPasswordChange(app: FastifyInstance, ctx: ServerContext): void {
  app.post("/api/auth/password", { config: { allowPendingPassword: true } }, async (request) => {
    const { user, deviceId } = sessionOf(request);
    const body = parseBody(zChangePasswordRequest, request.body);
    if (!(await verifyPassword(body.currentPassword, user.password_hash))) {
      throw fieldRefusal("currentPassword", "That is not your current password");
    }
    const refusal = passwordRefusal(body.newPassword, { email: user.email, name: user.name });
    if (refusal) throw fieldRefusal("newPassword", refusal);
    await setPassword(ctx, user.id, body.newPassword, false);
    return { otherDevicesSignedOut: revokeDevices(ctx.db, user.id, deviceId) };
  });
}
