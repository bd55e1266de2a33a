import type { UserRole } from "@orvane/shared";
import { isoAt, type ServerContext } from "../context.ts";
import { hashPassword } from "../crypto/passwords.ts";
import type { Db } from "../db.ts";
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

export function userById(db: Db, id: string): UserRow | undefined {
  return db.prepare("SELECT * FROM users WHERE id = ?").get(id) as UserRow | undefined;
}

export function userByEmail(db: Db, email: string): UserRow | undefined {
  return db.prepare("SELECT * FROM users WHERE email = ?").get(normalEmail(email)) as UserRow | undefined;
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
  if (userByEmail(ctx.db, account.email)) {
    throw new Refusal(409, "Somebody with that email address is already in the workspace.");
  }
  const id = newId("usr");
  const hash = await hashPassword(account.password);
  ctx.db
    .prepare(
      "INSERT INTO users (id, email, name, role, password_hash, active, must_change_password, created_at) VALUES (?, ?, ?, ?, ?, 1, ?, ?)",
    )
    .run(id, normalEmail(account.email), account.name.trim(), account.role, hash, account.mustChangePassword ? 1 : 0, isoAt(ctx.now()));
  return userById(ctx.db, id) as UserRow;
}

/** Signs devices out; `except` keeps the device that asked, when a person changes their own password. */
export function revokeDevices(db: Db, userId: string, except?: string): number {
  const result = db
    .prepare("UPDATE devices SET status = 'revoked' WHERE user_id = ? AND status = 'active' AND id IS NOT ?")
    .run(userId, except ?? null);
  return result.changes;
}

export async function setPassword(ctx: ServerContext, userId: string, password: string, mustChange: boolean): Promise<void> {
  const hash = await hashPassword(password);
  ctx.db.prepare("UPDATE users SET password_hash = ?, must_change_password = ? WHERE id = ?").run(hash, mustChange ? 1 : 0, userId);
}
