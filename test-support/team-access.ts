import type { UserRole } from "@orvane/shared";

// Who may do what to whom on the team, written out by hand rather than computed, so the studio's
// buttons and the server's answers are both held to one table and neither can drift alone.

export type TeamAction = "add" | "change" | "remove";

export interface TeamAccessCase {
  viewer: UserRole;
  target: UserRole;
  /** `add` gives somebody the target's role; `change` disables, re-enables or resets a password. */
  action: TeamAction;
  allowed: boolean;
}

export const TEAM_ROLES: readonly UserRole[] = ["super_admin", "admin", "operator", "rep"];

// One letter per target in TEAM_ROLES order: y allowed, n refused.
const TABLE: Record<TeamAction, Record<UserRole, string>> = {
  add: { super_admin: "nyyy", admin: "nnyy", operator: "nnny", rep: "nnnn" },
  change: { super_admin: "nyyy", admin: "nnyy", operator: "nnny", rep: "nnnn" },
  remove: { super_admin: "yyyy", admin: "nnyy", operator: "nnnn", rep: "nnnn" },
};

export const TEAM_ACCESS_CASES: readonly TeamAccessCase[] = (Object.keys(TABLE) as TeamAction[]).flatMap((action) =>
  TEAM_ROLES.flatMap((viewer) =>
    TEAM_ROLES.map((target, index) => ({ viewer, target, action, allowed: TABLE[action][viewer].charAt(index) === "y" })),
  ),
);
