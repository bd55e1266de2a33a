import type { TokenName, TokenStore } from "../../api/client.ts";
import type { Platform } from "../../platform/types.ts";
import type { SessionDevice, SessionUser } from "../state.ts";

export const PENDING_USER_KEY = "pendingUser";
export const PENDING_DEVICE_KEY = "pendingDevice";
export const tokenKey = (name: TokenName): string => `token.${name}`;

type SecureStorage = Pick<Platform, "secureGet" | "secureSet" | "secureDelete">;

/** The API client's tokens, kept in the platform's secure storage. */
export function secureTokenStore(platform: SecureStorage): TokenStore {
  return {
    read: (name) => platform.secureGet(tokenKey(name)),
    write: (name, value) => platform.secureSet(tokenKey(name), value),
    clear: () => deleteAll(platform, [tokenKey("accessToken"), tokenKey("refreshToken")]),
  };
}

/** Only the record's own fields, so whatever else a server answer carries is not stored. */
export function sessionUser(user: SessionUser): SessionUser {
  const { id, name, email, role, mustChangePassword } = user;
  return { id, name, email, role, mustChangePassword };
}

export function sessionDevice(device: SessionDevice): SessionDevice {
  const { id, name, platform } = device;
  return { id, name, platform };
}

function parseObject(text: string | null): Record<string, unknown> | null {
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "object" && value !== null ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

export async function readSession(
  platform: SecureStorage,
): Promise<{ user: SessionUser; device: SessionDevice } | null> {
  const user = parseObject(await platform.secureGet(PENDING_USER_KEY));
  const device = parseObject(await platform.secureGet(PENDING_DEVICE_KEY));
  if (!user || !device || typeof user.id !== "string" || typeof device.id !== "string") return null;
  return {
    // An account written before accounts had a must-change state reads as not having to change.
    user: sessionUser({ ...(user as unknown as SessionUser), mustChangePassword: user.mustChangePassword === true }),
    device: sessionDevice(device as unknown as SessionDevice),
  };
}

export async function writeSessionUser(platform: SecureStorage, user: SessionUser): Promise<void> {
  await platform.secureSet(PENDING_USER_KEY, JSON.stringify(sessionUser(user)));
}

export async function writeSession(platform: SecureStorage, user: SessionUser, device: SessionDevice): Promise<void> {
  await writeSessionUser(platform, user);
  await platform.secureSet(PENDING_DEVICE_KEY, JSON.stringify(sessionDevice(device)));
}

export function forgetSession(platform: SecureStorage): Promise<void> {
  return deleteAll(platform, [PENDING_USER_KEY, PENDING_DEVICE_KEY]);
}

/** Every key is tried, in order, even after one failed: a locked keyring must not keep the rest. */
async function deleteAll(platform: SecureStorage, keys: readonly string[]): Promise<void> {
  const failures: unknown[] = [];
  for (const key of keys) {
    try {
      await platform.secureDelete(key);
    } catch (error) {
      failures.push(error);
    }
  }
  if (failures.length > 0) throw failures[0];
}
