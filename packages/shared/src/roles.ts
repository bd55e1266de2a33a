import { USER_ROLES, type UserRole } from "./domain.ts";

/** Spaced by ten so a role can later sit between two others; only the order means anything. */
export const ROLE_RANKS: Readonly<Record<UserRole, number>> = {
  super_admin: 40,
  admin: 30,
  operator: 20,
  rep: 10,
};

/** A table because `humanize` splits at dashes, not underscores. */
export const ROLE_LABELS: Readonly<Record<UserRole, string>> = {
  super_admin: "Super admin",
  admin: "Admin",
  operator: "Operator",
  rep: "Rep",
};

const ADMIN_RANK = ROLE_RANKS.admin;

export function roleRank(role: UserRole): number {
  return ROLE_RANKS[role];
}

/** Sorting people with this puts the highest role first. */
export function compareRoleRank(a: UserRole, b: UserRole): number {
  return roleRank(b) - roleRank(a);
}

export function rolesAssignableBy(actor: UserRole): UserRole[] {
  return USER_ROLES.filter((role) => roleRank(role) < roleRank(actor));
}

/** Strictly higher: two people who can each switch the other off is a standoff, not a hierarchy. */
export function mayActOnRole(actor: UserRole, target: UserRole): boolean {
  return roleRank(actor) > roleRank(target);
}

/** A super admin owns the workspace, so may remove anyone, another owner included. */
export function mayRemoveRole(actor: UserRole, target: UserRole): boolean {
  if (actor === "super_admin") return true;
  if (actor === "admin") return mayActOnRole(actor, target);
  return false;
}

export function isStudioRole(role: UserRole): boolean {
  return roleRank(role) >= ADMIN_RANK;
}

/** The same test under the name of the server's admin guard. */
export function isAdminRole(role: UserRole): boolean {
  return isStudioRole(role);
}

export function roleWithArticle(role: UserRole, lowerCase = false): string {
  const known = ROLE_LABELS[role] ?? String(role);
  const label = lowerCase ? known.toLowerCase() : known;
  return `${/^[aeiou]/i.test(label) ? "an" : "a"} ${label}`;
}
