import type { UserRole } from "@orvane/shared";
import { describe, expect, it } from "vitest";
import { invitationRefusals } from "./invitation.ts";
import { removedNotice, passwordSetNotice } from "./teamNotices.ts";
import { changeRefusal, removalRefusal, whoYouCanAdd } from "./teamRules.ts";

const as = (role: UserRole, id = "actor") => ({ id, role });

describe("why a control is not offered", () => {
  it.each<[string, ReturnType<typeof as> | null, ReturnType<typeof as>, string | null, string | null]>([
    ["nobody signed in", null, as("rep", "p"), "Not signed in", "Not signed in"],
    ["one's own row", as("super_admin"), as("super_admin"), "This is your own account — use the menu beside your name", "This is your own account"],
    ["an admin on another admin", as("admin"), as("admin", "p"), "Only a role above admin can change this account", "You cannot remove another admin's account. Only a role above them can."],
    ["an admin on a super admin", as("admin"), as("super_admin", "p"), "Only a role above super admin can change this account", "You cannot remove the account of super admin. Only a role above them can."],
    ["a super admin on another super admin", as("super_admin"), as("super_admin", "p"), "Only a role above super admin can change this account", null],
    ["an admin on a rep", as("admin"), as("rep", "p"), null, null],
  ])("%s", (_case, actor, person, change, removal) => {
    expect(changeRefusal(actor, person)).toBe(change);
    expect(removalRefusal(actor, person)).toBe(removal);
  });

  it.each<[UserRole, string]>([
    ["super_admin", "As a super admin you can add anyone except another super admin."],
    ["admin", "You can add operator or rep."],
    ["operator", "You can add rep."],
    ["rep", "You can add nobody."],
  ])("%s reads %j", (role, sentence) => expect(whoYouCanAdd(role)).toBe(sentence));
});

describe("checking an invitation before it is sent", () => {
  const good = { name: "Jordan Lee", email: "jordan@example.com", password: "Quiet-Harbour-Gate-52", role: "rep" as const };

  it.each([
    ["a good one", good, {}],
    ["blanks", { ...good, name: "  ", email: " ", password: "" }, { name: "A name is required", email: "An email is required", password: "A password must be at least 12 characters" }],
    ["a name of 121 characters", { ...good, name: "x".repeat(121) }, { name: "That name is too long" }],
    ["a name of 120 characters padded with spaces", { ...good, name: ` ${"x".repeat(120)} ` }, {}],
    ["an address without a dot after the at-sign", { ...good, email: "jordan@example" }, { email: "That is not a valid email address" }],
    ["an address with a space", { ...good, email: "jor dan@example.com" }, { email: "That is not a valid email address" }],
    ["a password holding the trimmed address's local part", { ...good, email: " jordan@example.com ", password: "Xy!jordan-2026-ok" }, { password: "A password must not be your own name or email address" }],
  ])("%s", (_case, form, refusals) => expect(invitationRefusals(form)).toEqual(refusals));
});

describe("outcome sentences", () => {
  it.each([
    [0, "Dana is removed from the workspace. No laptop was signed in. Nothing they made went with them — the catalogue kept it."],
    [1, "Dana is removed from the workspace. 1 laptop was signed out, so they stop working immediately. Nothing they made went with them — the catalogue kept it."],
    [3, "Dana is removed from the workspace. 3 laptops were signed out, so they stop working immediately. Nothing they made went with them — the catalogue kept it."],
  ])("removal with %i laptops", (n, sentence) => expect(removedNotice("Dana", n)).toBe(sentence));

  it.each([
    [0, "New password set for Dana. They need it at their next sign-in. The app will ask them to choose their own password before anything else works."],
    [1, "New password set for Dana. 1 device signed out — they sign in again with the password you give them. The app will ask them to choose their own password before anything else works."],
    [2, "New password set for Dana. 2 devices signed out — they sign in again with the password you give them. The app will ask them to choose their own password before anything else works."],
  ])("reset with %i devices", (n, sentence) => expect(passwordSetNotice("Dana", n)).toBe(sentence));
});
