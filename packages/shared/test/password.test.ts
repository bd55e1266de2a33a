import { describe, expect, it } from "vitest";
import {
  containsPersonalDetails,
  isCommonPassword,
  passwordChecks,
  passwordRefusal,
  type PasswordOwner,
} from "../src/index.ts";

const GOOD = "Tidal-Lantern-42";

function unmet(value: string, owner?: PasswordOwner): string[] {
  return passwordChecks(value, owner)
    .filter((check) => !check.met)
    .map((check) => check.id);
}

describe("password checks", () => {
  it("an empty value still needs length and every class, and breaks nothing else", () => {
    expect(unmet("")).toEqual(["length", "lower", "upper", "digit", "symbol"]);
    expect(passwordRefusal("")).toBe("A password must be at least 12 characters");
  });

  it("labels every rule in checking order", () => {
    expect(passwordChecks(GOOD).map((c) => [c.id, c.label])).toEqual([
      ["length", "At least 12 characters"],
      ["ceiling", "No more than 200 characters"],
      ["lower", "A lower-case letter"],
      ["upper", "A capital letter"],
      ["digit", "A number"],
      ["symbol", "A symbol, such as ! ? # $ or %"],
      ["personal", "Not your name or your email address"],
      ["common", "Not one of the passwords machines try first"],
    ]);
  });

  it.each([
    ["11 characters", "Aa1!".padEnd(11, "x"), ["length"]],
    ["12 characters", "Aa1!".padEnd(12, "x"), []],
    ["200 characters", "Aa1!".padEnd(200, "x"), []],
    ["201 characters", "Aa1!".padEnd(201, "x"), ["ceiling"]],
    ["no capital", "tidal-lantern-42", ["upper"]],
    ["no number", "Tidal-Lantern-xx", ["digit"]],
    ["a space is a symbol", "Tidal Lantern 42", []],
    ["an accented letter is a symbol, not a letter", "ÉTIDALLANTERN42", ["lower"]],
    ["a blocked word with a flourish", "Sunshine2024!", ["common"]],
    ["letters and digits that begin with the at-sign entry", "Pssw0rd-Rocks-9", ["common"]],
    ["only symbols", "!@#$%^&*()_+-=", ["lower", "upper", "digit"]],
  ])("%s", (_label, value, expected) => expect(unmet(value)).toEqual(expected));

  it("reports only the first broken rule", () => {
    expect(passwordRefusal("admin1!")).toBe("A password must be at least 12 characters");
    expect(passwordRefusal("Welcome2024!!")).toBe(
      "That password is one of the first a machine would try. Choose another one.",
    );
    expect(passwordRefusal(GOOD)).toBeNull();
  });
});

describe("common passwords", () => {
  it.each([
    ["P@ssw0rd-and-more", true],
    ["pssw0rd", true],
    ["Ps.sw0rd123", true],
    ["!!!", false],
    ["", false],
    ["my-password", false],
  ])("%j is common: %s", (value, common) => expect(isCommonPassword(value)).toBe(common));
});

describe("personal details", () => {
  it.each<[string, PasswordOwner, boolean]>([
    ["xx-JOE-2024!Zq", { email: "joe@example.com" }, true],
    ["xx-jo-2024!Zqqq", { email: "jo@example.com" }, false],
    ["Mali-Tidal-42!", { name: "Ali" }, false],
    ["Ivanov-Tidal-42!", { name: "Ivan Petrov" }, true],
    ["Tidal-AnnaLee-42", { name: "Anna-Lee" }, true],
    ["Tidal-a.nnl.ee-42", { name: "Ann Lee" }, true],
    ["Tidal-Lantern-42", { name: "  ", email: "" }, false],
    ["Tidal-Lantern-42", {}, false],
    ["noatsign-Tidal-42", { email: "noatsign" }, true],
  ])("%j against %j: %s", (value, owner, personal) => {
    expect(containsPersonalDetails(value, owner)).toBe(personal);
  });

  it("is refused with its own sentence once the classes are met", () => {
    expect(passwordRefusal("Joe-Tidal-2024", { email: "joe@example.com", name: null })).toBe(
      "A password must not be your own name or email address",
    );
  });
});
