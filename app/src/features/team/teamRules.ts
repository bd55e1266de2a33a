import { mayActOnRole, mayRemoveRole, ROLE_LABELS, rolesAssignableBy, type UserRole } from "@orvane/shared";

/** Who is looking, and whom a row is about: only identity and role decide what is offered. */
export interface TeamMember {
  id: string;
  role: UserRole;
}

const lowerLabel = (role: UserRole) => ROLE_LABELS[role].toLowerCase();

/** Why "Reset password", "Disable" and "Enable" are not offered on a row, or null when they are. */
export function changeRefusal(actor: TeamMember | null, person: TeamMember): string | null {
  if (!actor) return "Not signed in";
  if (person.id === actor.id) return "This is your own account — use the menu beside your name";
  if (!mayActOnRole(actor.role, person.role)) return `Only a role above ${lowerLabel(person.role)} can change this account`;
  return null;
}

/** Why "Remove" is not offered on a row, or null when it is. */
export function removalRefusal(actor: TeamMember | null, person: TeamMember): string | null {
  if (!actor) return "Not signed in";
  if (person.id === actor.id) return "This is your own account";
  if (mayRemoveRole(actor.role, person.role)) return null;
  const role = lowerLabel(person.role);
  return actor.role === person.role
    ? `You cannot remove another ${role}'s account. Only a role above them can.`
    : `You cannot remove the account of ${role}. Only a role above them can.`;
}

/** The sentence under "Add somebody" that says which roles this person may give. */
export function whoYouCanAdd(actorRole: UserRole): string {
  if (actorRole === "super_admin") return "As a super admin you can add anyone except another super admin.";
  const roles = rolesAssignableBy(actorRole).map(lowerLabel);
  return `You can add ${roles.length > 0 ? roles.join(" or ") : "nobody"}.`;
}
