export const PASSWORD_MIN_LENGTH = 12;
export const PASSWORD_MAX_LENGTH = 200;

/**
 * Not a breach corpus: the strings every cracking dictionary tries first, plus our own
 * names, because "product name + year" is what gets chosen when nobody is watching.
 */
export const PASSWORD_BLOCKLIST: readonly string[] = [
  "password",
  "password1",
  "password123",
  "passw0rd",
  "p@ssw0rd",
  "letmein",
  "welcome",
  "qwerty",
  "qwerty123",
  "asdfghjkl",
  "zxcvbnm",
  "iloveyou",
  "monkey",
  "dragon",
  "football",
  "baseball",
  "sunshine",
  "princess",
  "trustno1",
  "changeme",
  "admin",
  "administrator",
  "abc123",
  "123456",
  "1234567890",
  "111111",
  "orvane",
  "orvanestudios",
  "portfolio",
  "presenter",
];

export const PASSWORD_RULES = ["length", "ceiling", "lower", "upper", "digit", "symbol", "personal", "common"] as const;
export type PasswordRule = (typeof PASSWORD_RULES)[number];

export interface PasswordCheck {
  id: PasswordRule;
  label: string;
  met: boolean;
}

export interface PasswordOwner {
  email?: string | null;
  name?: string | null;
}

const RULE_WORDING: Readonly<Record<PasswordRule, { label: string; refusal: string }>> = {
  length: {
    label: `At least ${PASSWORD_MIN_LENGTH} characters`,
    refusal: `A password must be at least ${PASSWORD_MIN_LENGTH} characters`,
  },
  ceiling: {
    label: `No more than ${PASSWORD_MAX_LENGTH} characters`,
    refusal: `A password must be no more than ${PASSWORD_MAX_LENGTH} characters`,
  },
  lower: { label: "A lower-case letter", refusal: "A password must include a lower-case letter" },
  upper: { label: "A capital letter", refusal: "A password must include a capital letter" },
  digit: { label: "A number", refusal: "A password must include a number" },
  symbol: {
    label: "A symbol, such as ! ? # $ or %",
    refusal: "A password must include a symbol, such as ! ? # $ or %",
  },
  personal: {
    label: "Not your name or your email address",
    refusal: "A password must not be your own name or email address",
  },
  common: {
    label: "Not one of the passwords machines try first",
    refusal: "That password is one of the first a machine would try. Choose another one.",
  },
};

/** Separators do not make a password harder to guess, so comparisons ignore them. */
function flatten(text: string): string {
  return text.toLowerCase().replace(/[^a-z0-9]/g, "");
}

const FLAT_BLOCKLIST = PASSWORD_BLOCKLIST.map(flatten);

/** "Begins with", not "equals": a blocked word with a flourish on the end is the same password. */
export function isCommonPassword(value: string): boolean {
  const flat = flatten(value);
  return flat !== "" && FLAT_BLOCKLIST.some((entry) => flat.startsWith(entry));
}

/**
 * The floors are deliberate: a three-letter given name turns up inside innocent passwords
 * all the time, while an address's local part is a string the person chose themselves.
 */
export function containsPersonalDetails(value: string, owner: PasswordOwner): boolean {
  const haystack = value.toLowerCase();
  const email = (owner.email ?? "").toLowerCase();
  const at = email.indexOf("@");
  const localPart = at === -1 ? email : email.slice(0, at);
  if (localPart.length >= 3 && haystack.includes(localPart)) return true;

  const name = (owner.name ?? "").toLowerCase().trim();
  const flatName = flatten(name);
  if (flatName.length >= 5 && flatten(haystack).includes(flatName)) return true;
  return name.split(/[^a-z0-9]+/).some((part) => part.length >= 4 && haystack.includes(part));
}

function ruleMet(rule: PasswordRule, value: string, owner: PasswordOwner): boolean {
  switch (rule) {
    case "length":
      return value.length >= PASSWORD_MIN_LENGTH;
    case "ceiling":
      return value.length <= PASSWORD_MAX_LENGTH;
    case "lower":
      return /[a-z]/.test(value);
    case "upper":
      return /[A-Z]/.test(value);
    case "digit":
      return /[0-9]/.test(value);
    case "symbol":
      return /[^A-Za-z0-9]/.test(value);
    case "personal":
      return !containsPersonalDetails(value, owner);
    case "common":
      return !isCommonPassword(value);
  }
}

export function passwordChecks(value: string, owner: PasswordOwner = {}): PasswordCheck[] {
  return PASSWORD_RULES.map((id) => ({ id, label: RULE_WORDING[id].label, met: ruleMet(id, value, owner) }));
}

/** One sentence at a time: the form already shows every rule as a checklist. */
export function passwordRefusal(value: string, owner: PasswordOwner = {}): string | null {
  const broken = PASSWORD_RULES.find((id) => !ruleMet(id, value, owner));
  return broken === undefined ? null : RULE_WORDING[broken].refusal;
}
