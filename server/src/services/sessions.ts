import type { LoginRequest } from "@orvane/shared";
import { isoAt, type ServerContext } from "../context.ts";
import { ACCESS_TOKEN_SECONDS, issueAccessToken, readAccessToken } from "../crypto/access-tokens.ts";
import { randomToken, sha256Hex } from "../crypto/hmac.ts";
import { spendDecoyVerification, verifyPassword } from "../crypto/passwords.ts";
import { Refusal } from "../errors.ts";
import { newId } from "../ids.ts";
import { accountView, userByEmail, userById, type AccountView, type UserRow } from "./accounts.ts";
import type { SignInThrottle } from "./sign-in-throttle.ts";

export const DISABLED_SENTENCE = "This account has been disabled. Ask an administrator to let you back in.";
export const MUST_CHANGE_SENTENCE = "Choose a new password before you go on: the one you have was set by somebody else.";
const WRONG_CREDENTIALS = "That email and password do not match an account.";
const SIGNED_OUT = "This device has been signed out. Sign in again.";
const SIGN_IN_EXPIRED = "Your sign-in on this device has expired. Sign in again.";

/** A device that has not refreshed for this long signs in again. */
export const REFRESH_TOKEN_LIFETIME_MS = 30 * 24 * 60 * 60 * 1000;
/**
 * A refresh whose answer was lost leaves the device holding the token it just spent; presented
 * again this soon after, and before anything newer was spent, it is a retry, not a stolen copy.
 */
const RETRY_GRACE_MS = 30 * 1000;

interface DeviceRow {
  id: string;
  user_id: string;
  name: string;
  platform: string;
  status: "active" | "revoked";
  refresh_issued_at: string | null;
  last_seen_at: string;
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

export async function signIn(ctx: ServerContext, throttle: SignInThrottle, body: LoginRequest, clientAddress: string): Promise<LoginResult> {
  const email = body.email.trim().toLowerCase();
  const now = ctx.now();
  const attempt = throttle.admit(clientAddress, email, now);
  const user = userByEmail(ctx.db, email);
  if (!user) {
    await spendDecoyVerification(body.password);
    throw new Refusal(401, WRONG_CREDENTIALS);
  }
  if (!(await verifyPassword(body.password, user.password_hash))) throw new Refusal(401, WRONG_CREDENTIALS);
  attempt.succeeded();
  // Only somebody who knows the password learns that the account is closed.
  if (user.active !== 1) throw new Refusal(403, DISABLED_SENTENCE);
  throttle.admitNewDevice(user.id, now);
  const refreshToken = randomToken();
  const deviceId = newId("dev");
  const at = isoAt(now);
  ctx.db.transaction(() => {
    // Sign-ins that ended (revoked, or idle past the refresh lifetime) leave no rows behind.
    ctx.db
      .prepare("DELETE FROM devices WHERE user_id = ? AND (status = 'revoked' OR COALESCE(refresh_issued_at, last_seen_at) < ?)")
      .run(user.id, isoAt(now - REFRESH_TOKEN_LIFETIME_MS));
    ctx.db
      .prepare(
        "INSERT INTO devices (id, user_id, name, platform, app_version, refresh_hash, refresh_issued_at, status, created_at, last_seen_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'active', ?, ?)",
      )
      .run(deviceId, user.id, body.deviceName, body.platform, body.appVersion ?? null, sha256Hex(refreshToken), at, at, at);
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

export type RefreshResult = Omit<LoginResult, "device">;

/**
 * Every refresh spends the token it was given and hands out a new one. Refresh tokens are kept
 * only as SHA-256 hashes, spent ones too: a spent token coming back means two parties hold the
 * device's session, and the device is signed out, which ends the session for both.
 */
export function refreshSession(ctx: ServerContext, refreshToken: string): RefreshResult {
  const hash = sha256Hex(refreshToken);
  const now = ctx.now();
  const outcome = ctx.db.transaction((): RefreshResult | Refusal => {
    const current = ctx.db.prepare("SELECT * FROM devices WHERE refresh_hash = ?").get(hash) as DeviceRow | undefined;
    if (current) return rotate(ctx, current, now);
    const spent = ctx.db
      .prepare("SELECT d.*, s.spent_at FROM spent_refresh_tokens s JOIN devices d ON d.id = s.device_id WHERE s.hash = ?")
      .get(hash) as (DeviceRow & { spent_at: string }) | undefined;
    if (!spent) return new Refusal(401, SIGNED_OUT);
    const retry = spent.refresh_issued_at === spent.spent_at && now - Date.parse(spent.spent_at) < RETRY_GRACE_MS;
    if (retry) return rotate(ctx, spent, now);
    ctx.db.prepare("UPDATE devices SET status = 'revoked' WHERE id = ?").run(spent.id);
    return new Refusal(401, SIGNED_OUT);
  })();
  if (outcome instanceof Refusal) throw outcome;
  return outcome;
}

function rotate(ctx: ServerContext, device: DeviceRow, now: number): RefreshResult | Refusal {
  if (device.status !== "active") return new Refusal(401, SIGNED_OUT);
  if (now - Date.parse(device.refresh_issued_at ?? device.last_seen_at) >= REFRESH_TOKEN_LIFETIME_MS) return new Refusal(401, SIGN_IN_EXPIRED);
  const user = userById(ctx.db, device.user_id);
  if (!user) return new Refusal(401, SIGNED_OUT);
  if (user.active !== 1) return new Refusal(403, DISABLED_SENTENCE);
  const at = isoAt(now);
  const refreshToken = randomToken();
  ctx.db.prepare("DELETE FROM spent_refresh_tokens WHERE device_id = ? AND spent_at < ?").run(device.id, isoAt(now - REFRESH_TOKEN_LIFETIME_MS));
  ctx.db.prepare("INSERT OR REPLACE INTO spent_refresh_tokens (hash, device_id, spent_at) SELECT refresh_hash, id, ? FROM devices WHERE id = ?").run(at, device.id);
  ctx.db
    .prepare("UPDATE devices SET refresh_hash = ?, refresh_issued_at = ?, last_seen_at = ? WHERE id = ?")
    .run(sha256Hex(refreshToken), at, at, device.id);
  return {
    accessToken: issueAccessToken(ctx.secrets.tokenKey, user.id, device.id, now),
    accessTokenExpiresIn: ACCESS_TOKEN_SECONDS,
    refreshToken,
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
