import { z } from "zod";
import { hmac, sameText } from "./hmac.ts";

export const ACCESS_TOKEN_SECONDS = 15 * 60;

export interface AccessClaims {
  userId: string;
  deviceId: string;
  expiresAt: number;
}

const zClaims = z.object({ sub: z.string(), dev: z.string(), exp: z.number() });

export function issueAccessToken(key: Buffer, userId: string, deviceId: string, nowMs: number): string {
  const payload = Buffer.from(
    JSON.stringify({ sub: userId, dev: deviceId, exp: Math.floor(nowMs / 1000) + ACCESS_TOKEN_SECONDS }),
  ).toString("base64url");
  return `${payload}.${hmac(key, `access:${payload}`)}`;
}

export type AccessTokenReading = { ok: true; claims: AccessClaims } | { ok: false; reason: "invalid" | "expired" };

export function readAccessToken(key: Buffer, token: string, nowMs: number): AccessTokenReading {
  const [payload, signature, extra] = token.split(".");
  if (!payload || !signature || extra !== undefined) return { ok: false, reason: "invalid" };
  if (!sameText(signature, hmac(key, `access:${payload}`))) return { ok: false, reason: "invalid" };
  let decoded: unknown;
  try {
    decoded = JSON.parse(Buffer.from(payload, "base64url").toString("utf8"));
  } catch {
    return { ok: false, reason: "invalid" };
  }
  const claims = zClaims.safeParse(decoded);
  if (!claims.success) return { ok: false, reason: "invalid" };
  if (claims.data.exp * 1000 <= nowMs) return { ok: false, reason: "expired" };
  return { ok: true, claims: { userId: claims.data.sub, deviceId: claims.data.dev, expiresAt: claims.data.exp } };
}
