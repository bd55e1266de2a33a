import { hmac, sameText } from "./hmac.ts";

/**
 * Storage addresses carry their own permission: an expiry and an HMAC over the method, the path
 * and that expiry. Whoever holds the address may use it until it expires, and nothing else.
 */
export function signPath(key: Buffer, method: "GET" | "PUT", path: string, expiresAtSeconds: number): string {
  const signature = hmac(key, `${method} ${path} ${expiresAtSeconds}`);
  return `${path}?expires=${expiresAtSeconds}&signature=${signature}`;
}

export type SignatureCheck = "valid" | "expired" | "invalid";

export function checkSignedPath(
  key: Buffer,
  method: "GET" | "PUT",
  path: string,
  expires: unknown,
  signature: unknown,
  nowMs: number,
): SignatureCheck {
  if (typeof expires !== "string" || typeof signature !== "string" || !/^\d{1,12}$/.test(expires)) return "invalid";
  if (!sameText(signature, hmac(key, `${method} ${path} ${expires}`))) return "invalid";
  return Number(expires) * 1000 <= nowMs ? "expired" : "valid";
}
