import {
  passwordRefusal,
  zChangePasswordRequest,
  zLoginRequest,
  zLoginResult,
  zPasswordChanged,
  zRefreshRequest,
  zRefreshResult,
} from "@orvane/shared";
import type { FastifyInstance } from "fastify";
import { setTimeout as delay } from "node:timers/promises";
import type { ServerContext } from "../context.ts";
import { verifyPassword } from "../crypto/passwords.ts";
import { fieldRefusal, Refusal } from "../errors.ts";
import { sessionOf } from "../http.ts";
import { WindowCounter } from "../limits/window-counter.ts";
import { revokeDevices, setPassword } from "../services/accounts.ts";
import { refreshSession, signIn } from "../services/sessions.ts";
import { SignInThrottle } from "../services/sign-in-throttle.ts";
import { parseBody } from "../validation.ts";

/** Sign-in and refresh bodies are a few short strings; nobody needs a megabyte to send them. */
const CREDENTIALS_BODY_LIMIT = 16 * 1024;
/** Wrong current passwords one account may send from a session before it has to wait. */
const CURRENT_PASSWORD_GUESSES = 5;
const GUESS_WINDOW_MS = 15 * 60 * 1000;
/**
 * A sign-in turned away unhashed (limited, or the hashing queue full) would come back at once,
 * and a flood of such refusals would crowd out file serving; held this long, a flood runs only
 * as fast as its connections allow, for the price of a timer.
 */
const UNHASHED_REFUSAL_DELAY_MS = 1_000;

export function registerSignIn(app: FastifyInstance, ctx: ServerContext): void {
  const throttle = new SignInThrottle(ctx.db);
  const options = { bodyLimit: CREDENTIALS_BODY_LIMIT, config: { role: "anonymous" } } as const;
  app.post("/api/auth/login", { ...options, schema: { response: { 200: zLoginResult } } }, async (request) => {
    try {
      return await signIn(ctx, throttle, parseBody(zLoginRequest, request.body), request.ip);
    } catch (error) {
      if (error instanceof Refusal && (error.status === 429 || error.status === 503)) await delay(UNHASHED_REFUSAL_DELAY_MS);
      throw error;
    }
  });
  app.post("/api/auth/refresh", { ...options, schema: { response: { 200: zRefreshResult } } }, async (request) => await refreshSession(ctx, parseBody(zRefreshRequest, request.body).refreshToken));
}

export function registerPasswordChange(app: FastifyInstance, ctx: ServerContext): void {
  // A token left on a desk must not let somebody try current passwords at network speed.
  const guesses = new WindowCounter(ctx.db, "password-change", GUESS_WINDOW_MS, CURRENT_PASSWORD_GUESSES);
  app.post("/api/auth/password", {
    bodyLimit: CREDENTIALS_BODY_LIMIT,
    config: { role: "rep", allowPendingPassword: true },
    schema: { response: { 200: zPasswordChanged } },
  }, async (request) => {
    const { user, deviceId } = sessionOf(request);
    const body = parseBody(zChangePasswordRequest, request.body);
    const now = ctx.now();
    if (!(await guesses.take(user.id, now))) throw new Refusal(429, "Too many wrong current passwords. Wait 15 minutes and try again.");
    if (!(await verifyPassword(body.currentPassword, user.password_hash))) {
      throw fieldRefusal("currentPassword", "That is not your current password");
    }
    await guesses.giveBack(user.id, now);
    const refusal = passwordRefusal(body.newPassword, { email: user.email, name: user.name });
    if (refusal) throw fieldRefusal("newPassword", refusal);
    await setPassword(ctx, user.id, body.newPassword, false);
    return { otherDevicesSignedOut: await revokeDevices(ctx.db, user.id, deviceId) };
  });
}
