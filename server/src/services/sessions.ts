import type { LoginRequest } from "@orvane/shared";
import { isoAt, type ServerContext } from "../context.ts";
import { ACCESS_TOKEN_SECONDS, issueAccessToken, readAccessToken } from "../crypto/access-tokens.ts";
import { randomToken, sha256Hex } from "../crypto/hmac.ts";
import { spendDecoyVerification, verifyPassword } from "../crypto/passwords.ts";
import { Refusal } from "../errors.ts";
import { newId } from "../ids.ts";
import { accountView, userByEmail, userById, type AccountView, type UserRow } from "./accounts.ts";

export const DISABLED_SENTENCE = "This account has been disabled. Ask an administrator to let you back in.";
export const MUST_CHANGE_SENTENCE = "Choose a new password before you go on: the one you have was set by somebody else.";
const WRONG_CREDENTIALS = "That email and password do not match an account.";
const TOO_MANY_ATTEMPTS = "Too many failed sign-ins for this address. Wait 15 minutes and try again.";
const SIGNED_OUT = "This device has been signed out. Sign in again.";

const ATTEMPT_WINDOW_MS = 15 * 60 * 1000;
const MAX_FAILED_ATTEMPTS = 10;

interface DeviceRow {
  id: string;
  user_id: string;
  name: string;
  platform: string;
  status: "active" | "revoked";
}

export interface Session {
  user: UserRow;
  deviceId: string;
}

export interface LoginResult {
  accessToken: string;
  accessTokenExpiresIn: number;
  refreshToken: string;
  device: { id: string; name: string; platform: string };
  user: AccountView;
}

/** Failed sign-ins per address, so a password cannot be guessed at the speed of the network. */
export class SignInThrottle {
  private readonly failures = new Map<string, { count: number; since: number }>();

  check(email: string, now: number): void {
    const entry = this.failures.get(email);
    if (entry && now - entry.since < ATTEMPT_WINDOW_MS && entry.count >= MAX_FAILED_ATTEMPTS) {
      throw new Refusal(429, TOO_MANY_ATTEMPTS);
    }
  }

  fail(email: string, now: number): void {
    const entry = this.failures.get(email);
    if (!entry || now - entry.since >= ATTEMPT_WINDOW_MS) this.failures.set(email, { count: 1, since: now });
    else entry.count += 1;
  }

  clear(email: string): void {
    this.failures.delete(email);
  }
}

export async function signIn(ctx: ServerContext, throttle: SignInThrottle, body: LoginRequest): Promise<LoginResult> {
  const email = body.email.trim().toLowerCase();
  const now = ctx.now();
  throttle.check(email, now);
  const user = userByEmail(ctx.db, email);
  if (!user) {
    await spendDecoyVerification(body.password);
    throttle.fail(email, now);
    throw new Refusal(401, WRONG_CREDENTIALS);
  }
  if (!(await verifyPassword(body.password, user.password_hash))) {
    throttle.fail(email, now);
    throw new Refusal(401, WRONG_CREDENTIALS);
  }
  throttle.clear(email);
  // Only somebody who knows the password learns that the account is closed.
  if (user.active !== 1) throw new Refusal(403, DISABLED_SENTENCE);
  const refreshToken = randomToken();
  const deviceId = newId("dev");
  const at = isoAt(now);
  ctx.db.transaction(() => {
    ctx.db
      .prepare(
        "INSERT INTO devices (id, user_id, name, platform, app_version, refresh_hash, status, created_at, last_seen_at) VALUES (?, ?, ?, ?, ?, ?, 'active', ?, ?)",
      )
      .run(deviceId, user.id, body.deviceName, body.platform, body.appVersion ?? null, sha256Hex(refreshToken), at, at);
    ctx.db.prepare("UPDATE users SET last_login_at = ? WHERE id = ?").run(at, user.id);
  })();
  return {
    accessToken: issueAccessToken(ctx.secrets.tokenKey, user.id, deviceId, now),
    accessTokenExpiresIn: ACCESS_TOKEN_SECONDS,
    refreshToken,
    device: { id: deviceId, name: body.deviceName, platform: body.platform },
    user: accountView(user),
  };
}

/** Refresh tokens are kept only as SHA-256 hashes: a copy of the database signs nobody in. */
export function refreshSession(ctx: ServerContext, refreshToken: string): Omit<LoginResult, "refreshToken" | "device"> {
  const device = ctx.db.prepare("SELECT * FROM devices WHERE refresh_hash = ?").get(sha256Hex(refreshToken)) as DeviceRow | undefined;
  if (!device || device.status !== "active") throw new Refusal(401, SIGNED_OUT);
  const user = userById(ctx.db, device.user_id);
  if (!user) throw new Refusal(401, SIGNED_OUT);
  if (user.active !== 1) throw new Refusal(403, DISABLED_SENTENCE);
  const now = ctx.now();
  ctx.db.prepare("UPDATE devices SET last_seen_at = ? WHERE id = ?").run(isoAt(now), device.id);
  return {
    accessToken: issueAccessToken(ctx.secrets.tokenKey, user.id, device.id, now),
    accessTokenExpiresIn: ACCESS_TOKEN_SECONDS,
    user: accountView(user),
  };
}

export type PasswordGate = "enforce" | "allow";

/**
 * Reads the bearer token and loads its device and account fresh, so a revoked device, a disabled
 * account or a password reset takes effect on the very next request, not when the token expires.
 */
export function authenticate(ctx: ServerContext, header: string | undefined, gate: PasswordGate): Session {
  const match = /^Bearer (\S+)$/.exec(header ?? "");
  if (!match?.[1]) throw new Refusal(401, "Sign in to continue.");
  const reading = readAccessToken(ctx.secrets.tokenKey, match[1], ctx.now());
  if (!reading.ok) throw new Refusal(401, reading.reason === "expired" ? "Your session has expired." : "Sign in to continue.");
  const device = ctx.db.prepare("SELECT * FROM devices WHERE id = ?").get(reading.claims.deviceId) as DeviceRow | undefined;
  if (!device || device.status !== "active" || device.user_id !== reading.claims.userId) throw new Refusal(401, SIGNED_OUT);
  const user = userById(ctx.db, device.user_id);
  if (!user) throw new Refusal(401, SIGNED_OUT);
  if (user.active !== 1) throw new Refusal(403, DISABLED_SENTENCE);
  if (gate === "enforce" && user.must_change_password === 1) throw new Refusal(403, MUST_CHANGE_SENTENCE);
  return { user, deviceId: device.id };
}
