import { describe, expect, it } from "vitest";
import {
  compareRoleRank,
  isAdminRole,
  isStudioRole,
  mayActOnRole,
  mayRemoveRole,
  rolesAssignableBy,
  roleWithArticle,
  USER_ROLES,
  type UserRole,
} from "../src/index.ts";

// Rows are actors, columns targets, both in USER_ROLES order (super_admin, admin, operator, rep).
const ACT_ON = [
  [false, true, true, true],
  [false, false, true, true],
  [false, false, false, true],
  [false, false, false, false],
];
const REMOVE = [
  [true, true, true, true],
  [false, false, true, true],
  [false, false, false, false],
  [false, false, false, false],
];

const pairs = USER_ROLES.flatMap((actor, a) => USER_ROLES.map((target, t) => ({ actor, target, a, t })));

describe("access by rank", () => {
  it.each(pairs)("$actor on $target", ({ actor, target, a, t }) => {
    expect(mayActOnRole(actor, target)).toBe(ACT_ON[a]?.[t]);
    expect(mayRemoveRole(actor, target)).toBe(REMOVE[a]?.[t]);
  });

  it.each<[UserRole, UserRole[]]>([
    ["super_admin", ["admin", "operator", "rep"]],
    ["admin", ["operator", "rep"]],
    ["operator", ["rep"]],
    ["rep", []],
  ])("%s may assign %j", (actor, roles) => expect(rolesAssignableBy(actor)).toEqual(roles));

  it("sorts people highest first", () => {
    const roles: UserRole[] = ["rep", "super_admin", "operator", "admin"];
    expect(roles.sort(compareRoleRank)).toEqual(["super_admin", "admin", "operator", "rep"]);
  });

  it.each<[UserRole, boolean]>([
    ["super_admin", true],
    ["admin", true],
    ["operator", false],
    ["rep", false],
  ])("%s is a studio and admin role: %s", (role, expected) => {
    expect(isStudioRole(role)).toBe(expected);
    expect(isAdminRole(role)).toBe(expected);
  });
});

describe("roleWithArticle", () => {
  it.each<[UserRole, boolean, string]>([
    ["operator", false, "an Operator"],
    ["operator", true, "an operator"],
    ["admin", false, "an Admin"],
    ["super_admin", true, "a super admin"],
    ["super_admin", false, "a Super admin"],
    ["rep", false, "a Rep"],
  ])("%s (lower-case %s) reads %j", (role, lower, phrase) => expect(roleWithArticle(role, lower)).toBe(phrase));
});

describe("a role this build does not know", () => {
  const unknown = "viewer" as UserRole;

  it("grants nothing either way and still reads as a phrase", () => {
    expect(mayActOnRole(unknown, "rep")).toBe(false);
    expect(mayActOnRole("super_admin", unknown)).toBe(false);
    expect(rolesAssignableBy(unknown)).toEqual([]);
    expect(roleWithArticle(unknown)).toBe("a viewer");
  });
});
