import type { z } from "zod";

/**
 * Whether `value` keeps `rule` exactly as it is, judged without building anything: the rule's
 * own parse copies every object and array it meets, which for the record of a large library is
 * most of the cost of reading it. It reads the rule itself, so the two cannot drift apart; where
 * it meets a part of a rule it does not know, or a value that breaks the rule, it says no, and
 * the rule's own parse decides (and words the reason). A yes means the rule would accept the
 * value and give back the same fields: an object's keys the rule does not name are left in
 * place rather than dropped.
 */
export function keepsRule(rule: z.ZodType, value: unknown): boolean {
  return checkerOf(rule as unknown as Schema)(value);
}

type Def = Record<string, unknown> & { type: string; checks?: readonly Check[] };
type Check = { _zod: { def: CheckDef } };
type CheckDef = Record<string, unknown> & { check: string };
type Schema = { _zod: { def: Def } };
type Checker = (value: unknown) => boolean;

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const never: Checker = () => false;
const always: Checker = () => true;

/** The rule turned into checks once, so a large record pays for reading the rule only once. */
const checkers = new WeakMap<Schema, Checker>();

function checkerOf(rule: Schema): Checker {
  let checker = checkers.get(rule);
  if (!checker) {
    // Set before it is built, so a rule that refers to itself finds its own checker.
    checkers.set(rule, (value) => checker!(value));
    checker = build(rule._zod.def);
    checkers.set(rule, checker);
  }
  return checker;
}

/** A check the reading knows; anything else hands the value to the rule's own parse. */
function checkOf(check: CheckDef): Checker {
  switch (check.check) {
    case "number_format":
      return check.format === "safeint" ? (value) => Number.isSafeInteger(value) : never;
    case "greater_than": {
      const bound = check.value as number;
      return check.inclusive ? (value) => (value as number) >= bound : (value) => (value as number) > bound;
    }
    case "less_than": {
      const bound = check.value as number;
      return check.inclusive ? (value) => (value as number) <= bound : (value) => (value as number) < bound;
    }
    case "min_length": {
      const minimum = check.minimum as number;
      return (value) => (value as { length: number }).length >= minimum;
    }
    case "max_length": {
      const maximum = check.maximum as number;
      return (value) => (value as { length: number }).length <= maximum;
    }
    case "string_format": {
      if (check.format !== "regex") return never;
      const pattern = check.pattern as RegExp;
      return (value) => {
        pattern.lastIndex = 0;
        return pattern.test(value as string);
      };
    }
    default:
      return never;
  }
}

/** The checks a number or string rule carries; it may itself be one (`z.int()`). */
function checksOf(def: Def): Checker {
  const checks = (def.checks ?? []).map((check) => checkOf(check._zod.def));
  if (typeof def.check === "string") checks.unshift(checkOf(def as unknown as CheckDef));
  if (checks.length === 0) return always;
  return (value) => checks.every((check) => check(value));
}

function build(def: Def): Checker {
  switch (def.type) {
    case "string": {
      const checks = checksOf(def);
      return (value) => typeof value === "string" && checks(value);
    }
    case "number": {
      const checks = checksOf(def);
      return (value) => typeof value === "number" && Number.isFinite(value) && checks(value);
    }
    case "boolean":
      return def.checks?.length ? never : (value) => typeof value === "boolean";
    case "null":
      return (value) => value === null;
    case "unknown":
    case "any":
      return always;
    case "literal":
    case "enum": {
      const values = new Set(def.type === "enum" ? Object.values(def.entries as object) : (def.values as unknown[]));
      return (value) => values.has(value);
    }
    case "optional": {
      const inner = checkerOf(def.innerType as Schema);
      return (value) => value === undefined || inner(value);
    }
    case "nullable": {
      const inner = checkerOf(def.innerType as Schema);
      return (value) => value === null || inner(value);
    }
    case "default": {
      // A value left out would be given the default: not the value as read.
      const inner = checkerOf(def.innerType as Schema);
      return (value) => value !== undefined && inner(value);
    }
    case "array": {
      const checks = checksOf(def);
      const element = checkerOf(def.element as Schema);
      return (value) => {
        if (!Array.isArray(value) || !checks(value)) return false;
        for (const entry of value) if (!element(entry)) return false;
        return true;
      };
    }
    case "object": {
      if (def.catchall !== undefined || def.checks?.length) return never;
      const fields = Object.entries(def.shape as Record<string, Schema>).map(([key, rule]) => [key, checkerOf(rule)] as const);
      return (value) => {
        if (!isPlainObject(value)) return false;
        for (const [key, field] of fields) if (!field(Object.hasOwn(value, key) ? value[key] : undefined)) return false;
        return true;
      };
    }
    case "record": {
      const keyDef = (def.keyType as Schema)._zod.def;
      if (keyDef.type !== "string" || keyDef.checks?.length || def.checks?.length) return never;
      const entry = checkerOf(def.valueType as Schema);
      return (value) => {
        if (!isPlainObject(value)) return false;
        for (const key in value) if (Object.hasOwn(value, key) && !entry(value[key])) return false;
        return true;
      };
    }
    case "union": {
      const options = (def.options as Schema[]).map(checkerOf);
      return (value) => options.some((option) => option(value));
    }
    case "pipe": {
      const input = checkerOf(def.in as Schema);
      const out = (def.out as Schema)._zod.def;
      if (out.type !== "transform") return never;
      return (value) => input(value) && handsBack(out, value);
    }
    default:
      return never;
  }
}

/** A transform at the end of a pipe keeps the value only when it gives that very value back. */
function handsBack(def: Def, value: unknown): boolean {
  const issues: unknown[] = [];
  const context = { value, issues, addIssue: (issue: unknown) => void issues.push(issue) };
  const result: unknown = (def.transform as (value: unknown, context: unknown) => unknown)(value, context);
  return issues.length === 0 && result === value;
}
