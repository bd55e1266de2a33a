import type { LoginRequest } from "@orvane/shared";
import type { ServerContext } from "../context.ts";
import { isoAt } from "../iso-time.ts";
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
  refresh_hash: string;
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
  const attempt = await throttle.admit(clientAddress, email, now);
  const user = await userByEmail(ctx.db, email);
  if (!user) {
    await spendDecoyVerification(body.password);
    throw new Refusal(401, WRONG_CREDENTIALS);
  }
  if (!(await verifyPassword(body.password, user.password_hash))) throw new Refusal(401, WRONG_CREDENTIALS);
  await attempt.succeeded();
  // Only somebody who knows the password learns that the account is closed.
  if (user.active !== 1) throw new Refusal(403, DISABLED_SENTENCE);
  await throttle.admitNewDevice(user.id, now);
  const refreshToken = randomToken();
  const deviceId = newId("dev");
  const at = isoAt(now);
  await ctx.db.transaction(async () => {
    // Sign-ins that ended (revoked, or idle past the refresh lifetime) leave no rows behind.
    await ctx.db.run("DELETE FROM devices WHERE user_id = ? AND (status = 'revoked' OR COALESCE(refresh_issued_at, last_seen_at) < ?)", [
      user.id,
      isoAt(now - REFRESH_TOKEN_LIFETIME_MS),
    ]);
    await ctx.db.run(
      "INSERT INTO devices (id, user_id, name, platform, app_version, refresh_hash, refresh_issued_at, status, created_at, last_seen_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'active', ?, ?)",
      [deviceId, user.id, body.deviceName, body.platform, body.appVersion ?? null, sha256Hex(refreshToken), at, at, at],
    );
    await ctx.db.run("UPDATE users SET last_login_at = ? WHERE id = ?", [at, user.id]);
  });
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
export async function refreshSession(ctx: ServerContext, refreshToken: string): Promise<RefreshResult> {
  const hash = sha256Hex(refreshToken);
  const now = ctx.now();
  const outcome = await ctx.db.transaction(async (): Promise<RefreshResult | Refusal> => {
    const current = await ctx.db.get<DeviceRow>("SELECT * FROM devices WHERE refresh_hash = ?", [hash]);
    if (current) return rotate(ctx, current, now);
    const spent = await ctx.db.get<DeviceRow & { spent_at: string }>(
      "SELECT d.*, s.spent_at FROM spent_refresh_tokens s JOIN devices d ON d.id = s.device_id WHERE s.hash = ?",
      [hash],
    );
    if (!spent) return new Refusal(401, SIGNED_OUT);
    const retry = spent.refresh_issued_at === spent.spent_at && now - Date.parse(spent.spent_at) < RETRY_GRACE_MS;
    if (retry) return rotate(ctx, spent, now);
    await ctx.db.run("UPDATE devices SET status = 'revoked' WHERE id = ?", [spent.id]);
    return new Refusal(401, SIGNED_OUT);
  });
  if (outcome instanceof Refusal) throw outcome;
  return outcome;
}

async function rotate(ctx: ServerContext, device: DeviceRow, now: number): Promise<RefreshResult | Refusal> {
  if (device.status !== "active") return new Refusal(401, SIGNED_OUT);
  if (now - Date.parse(device.refresh_issued_at ?? device.last_seen_at) >= REFRESH_TOKEN_LIFETIME_MS) return new Refusal(401, SIGN_IN_EXPIRED);
  const user = await userById(ctx.db, device.user_id);
  if (!user) return new Refusal(401, SIGNED_OUT);
  if (user.active !== 1) return new Refusal(403, DISABLED_SENTENCE);
  const at = isoAt(now);
  const refreshToken = randomToken();
  // Only the token the device holds is swapped out; a second process spending the same token at the
  // same moment finds it gone and is refused like any other reuse.
  const swapped = await ctx.db.run("UPDATE devices SET refresh_hash = ?, refresh_issued_at = ?, last_seen_at = ? WHERE id = ? AND refresh_hash = ?", [
    sha256Hex(refreshToken),
    at,
    at,
    device.id,
    device.refresh_hash,
  ]);
  if (swapped.changes !== 1) return new Refusal(401, SIGNED_OUT);
  await ctx.db.run("DELETE FROM spent_refresh_tokens WHERE device_id = ? AND spent_at < ?", [device.id, isoAt(now - REFRESH_TOKEN_LIFETIME_MS)]);
  await ctx.db.run(
    `INSERT INTO spent_refresh_tokens (hash, device_id, spent_at) VALUES (?, ?, ?)
     ON CONFLICT (hash) DO UPDATE SET device_id = excluded.device_id, spent_at = excluded.spent_at`,
    [device.refresh_hash, device.id, at],
  );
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
export async function authenticate(ctx: ServerContext, header: string | undefined, gate: PasswordGate): Promise<Session> {
  const match = /^Bearer (\S+)$/.exec(header ?? "");
  if (!match?.[1]) throw new Refusal(401, "Sign in to continue.");
  const reading = readAccessToken(ctx.secrets.tokenKey, match[1], ctx.now());
  if (!reading.ok) throw new Refusal(401, reading.reason === "expired" ? "Your session has expired." : "Sign in to continue.");
  const device = await ctx.db.get<DeviceRow>("SELECT * FROM devices WHERE id = ?", [reading.claims.deviceId]);
  if (!device || device.status !== "active" || device.user_id !== reading.claims.userId) throw new Refusal(401, SIGNED_OUT);
  const user = await userById(ctx.db, device.user_id);
  if (!user) throw new Refusal(401, SIGNED_OUT);
  if (user.active !== 1) throw new Refusal(403, DISABLED_SENTENCE);
  if (gate === "enforce" && user.must_change_password === 1) throw new Refusal(403, MUST_CHANGE_SENTENCE);
  return { user, deviceId: device.id };
}
