import type { UserRole } from "@orvane/shared";
import type { ServerContext } from "../context.ts";
import { isoAt } from "../iso-time.ts";
import { hashPassword } from "../crypto/passwords.ts";
import type { Db } from "../database/database.ts";
import { newId } from "../ids.ts";
import { Refusal } from "../errors.ts";

export interface UserRow {
  id: string;
  email: string;
  name: string;
  role: UserRole;
  password_hash: string;
  active: number;
  must_change_password: number;
  created_at: string;
  last_login_at: string | null;
}

export interface AccountView {
  id: string;
  name: string;
  email: string;
  role: UserRole;
  mustChangePassword: boolean;
}

export interface StudioUser extends AccountView {
  active: boolean;
  createdAt: string;
  lastLoginAt: string | null;
}

export function normalEmail(email: string): string {
  return email.trim().toLowerCase();
}

export function userById(db: Db, id: string): Promise<UserRow | undefined> {
  return db.get<UserRow>("SELECT * FROM users WHERE id = ?", [id]);
}

export function userByEmail(db: Db, email: string): Promise<UserRow | undefined> {
  return db.get<UserRow>("SELECT * FROM users WHERE email = ?", [normalEmail(email)]);
}

/** Everybody in the workspace, by name; callers order them by rank on top of that. */
export function allUsers(db: Db): Promise<UserRow[]> {
  return db.all<UserRow>("SELECT * FROM users ORDER BY lower(name), email");
}

export function accountView(row: UserRow): AccountView {
  return { id: row.id, name: row.name, email: row.email, role: row.role, mustChangePassword: row.must_change_password === 1 };
}

export function studioUser(row: UserRow): StudioUser {
  return { ...accountView(row), active: row.active === 1, createdAt: row.created_at, lastLoginAt: row.last_login_at };
}

export interface NewAccount {
  email: string;
  name: string;
  role: UserRole;
  password: string;
  mustChangePassword: boolean;
}

export async function createAccount(ctx: ServerContext, account: NewAccount): Promise<UserRow> {
  if (await userByEmail(ctx.db, account.email)) {
    throw new Refusal(409, "Somebody with that email address is already in the workspace.");
  }
  const id = newId("usr");
  const hash = await hashPassword(account.password);
  await ctx.db.run(
    "INSERT INTO users (id, email, name, role, password_hash, active, must_change_password, created_at) VALUES (?, ?, ?, ?, ?, 1, ?, ?)",
    [id, normalEmail(account.email), account.name.trim(), account.role, hash, account.mustChangePassword ? 1 : 0, isoAt(ctx.now())],
  );
  return (await userById(ctx.db, id))!;
}

/** Signs devices out; `except` keeps the device that asked, when a person changes their own password. */
export async function revokeDevices(db: Db, userId: string, except?: string): Promise<number> {
  const result = await db.run("UPDATE devices SET status = 'revoked' WHERE user_id = ? AND status = 'active' AND id IS DISTINCT FROM ?", [
    userId,
    except ?? null,
  ]);
  return result.changes;
}

export async function setActive(db: Db, userId: string, active: boolean): Promise<void> {
  await db.run("UPDATE users SET active = ? WHERE id = ?", [active ? 1 : 0, userId]);
}

/** Removes an account and signs its devices out; its viewings stay, no longer naming it. */
export function removeAccount(db: Db, user: UserRow): Promise<number> {
  return db.transaction(async () => {
    if (user.role === "super_admin") {
      const row = await db.get<{ count: number }>("SELECT COUNT(*) AS count FROM users WHERE role = 'super_admin'");
      if (row!.count <= 1) throw new Refusal(409, "The workspace needs a super admin, so the last one cannot be removed.");
    }
    const devicesRemoved = await revokeDevices(db, user.id);
    await db.run("UPDATE events SET user_id = NULL WHERE user_id = ?", [user.id]);
    await db.run("DELETE FROM users WHERE id = ?", [user.id]);
    return devicesRemoved;
  });
}

export async function setPassword(ctx: ServerContext, userId: string, password: string, mustChange: boolean): Promise<void> {
  const hash = await hashPassword(password);
  await ctx.db.run("UPDATE users SET password_hash = ?, must_change_password = ? WHERE id = ?", [hash, mustChange ? 1 : 0, userId]);
}
