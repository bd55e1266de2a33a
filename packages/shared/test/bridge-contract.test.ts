import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { z } from "zod";
import { BRIDGE_COMMANDS, SHELL_EVENTS } from "../src/index.ts";

// The shell writes the contract table from what it declares (its own test keeps the file current);
// here the page's rules are held against the same file.

interface Shape {
  type: "nothing" | "text" | "boolean" | "integer" | "number" | "object" | "array" | "json";
  nullable?: boolean;
  values?: string[];
  fields?: Field[];
  items?: Shape;
}
type Field = Shape & { name: string };
interface ContractTable {
  commands: { name: string; kind: string; arguments: Field[]; answer: Shape }[];
  events: { name: string; payload: Shape }[];
}

const table = JSON.parse(
  readFileSync(new URL("../../../test-support/command-table.json", import.meta.url), "utf8"),
) as ContractTable;

/** A rule in the table's words; `optional` marks a field the rule lets be left out. */
type RuleShape = Omit<Shape, "fields" | "items"> & { optional?: boolean; fields?: (RuleShape & { name: string })[]; items?: RuleShape };

function shapeOf(rule: z.ZodType): RuleShape {
  const def = rule.def as z.core.$ZodTypeDef & Record<string, unknown>;
  switch (def.type) {
    case "optional":
      return { ...shapeOf(def.innerType as z.ZodType), optional: true };
    case "nullable":
      return { ...shapeOf(def.innerType as z.ZodType), nullable: true };
    case "null":
      return { type: "nothing" };
    case "unknown":
      return { type: "json" };
    case "string":
      return { type: "text" };
    case "enum":
      return { type: "text", values: (rule as z.ZodEnum).options.map(String) };
    case "boolean":
      return { type: "boolean" };
    case "number":
      return { type: (rule as z.ZodNumber).isInt ? "integer" : "number" };
    case "array":
      return { type: "array", items: shapeOf(def.element as z.ZodType) };
    case "object":
      return {
        type: "object",
        fields: Object.entries((rule as z.ZodObject).shape).map(([name, field]) => ({ name, ...shapeOf(field as z.ZodType) })),
      };
    default:
      throw new Error(`the contract has no word for a ${def.type} rule`);
  }
}

/**
 * Where the page's rule and the shell's declaration part. What one side sends the other must
 * accept: a page reading an answer may allow more (null, other words, a missing field) than the
 * shell sends; a page sending arguments may not send more than the shell takes.
 */
function differences(declared: Shape, rule: RuleShape, page: "reads" | "sends", path: string): string[] {
  const at = path || "the value";
  const found: string[] = [];
  const integerRead = page === "reads" && declared.type === "integer" && rule.type === "number";
  if (declared.type !== rule.type && !integerRead) return [`${at}: the shell declares ${declared.type}, the page's rule ${rule.type}`];
  const wider = page === "reads" ? (shell: boolean, own: boolean) => shell && !own : (shell: boolean, own: boolean) => own && !shell;
  if (wider(declared.nullable === true, rule.nullable === true)) found.push(`${at}: null on one side only`);
  if (page === "sends" && rule.optional) found.push(`${at}: the page may leave it out, the shell requires it`);
  const shellWords = declared.values ?? null;
  const pageWords = rule.values ?? null;
  const sender = page === "reads" ? shellWords : pageWords;
  const receiver = page === "reads" ? pageWords : shellWords;
  if (receiver && (!sender || sender.some((word) => !receiver.includes(word)))) {
    found.push(`${at}: words ${JSON.stringify(sender ?? "any text")} sent, ${JSON.stringify(receiver)} accepted`);
  }
  if (declared.type === "object") {
    const own = new Map((rule.fields ?? []).map((field) => [field.name, field]));
    for (const field of declared.fields ?? []) {
      const name = path ? `${path}.${field.name}` : field.name;
      const match = own.get(field.name);
      if (!match) found.push(`${name}: declared by the shell, not in the page's rule`);
      else found.push(...differences(field, match, page, name));
      own.delete(field.name);
    }
    for (const name of own.keys()) found.push(`${path ? `${path}.` : ""}${name}: in the page's rule, not declared by the shell`);
  }
  if (declared.type === "array" && declared.items && rule.items) {
    found.push(...differences(declared.items, rule.items, page, `${path}[]`));
  }
  return found;
}

describe("the bridge contract", () => {
  it("names the same commands and events on both sides", () => {
    expect(Object.keys(BRIDGE_COMMANDS).sort()).toEqual(table.commands.map((command) => command.name).sort());
    expect(Object.keys(SHELL_EVENTS).sort()).toEqual(table.events.map((event) => event.name).sort());
  });

  it.each(table.commands)("$name: the page sends the arguments the shell takes", ({ name, arguments: args }) => {
    const rules = BRIDGE_COMMANDS[name as keyof typeof BRIDGE_COMMANDS];
    expect(differences({ type: "object", fields: args }, shapeOf(rules.args), "sends", "")).toEqual([]);
  });

  it.each(table.commands)("$name: the page reads the answer the shell gives", ({ name, answer }) => {
    const rules = BRIDGE_COMMANDS[name as keyof typeof BRIDGE_COMMANDS];
    expect(differences(answer, shapeOf(rules.answer), "reads", "")).toEqual([]);
  });

  it.each(table.events)("$name: the page reads the payload the shell sends", ({ name, payload }) => {
    expect(differences(payload, shapeOf(SHELL_EVENTS[name as keyof typeof SHELL_EVENTS]), "reads", "")).toEqual([]);
  });

  it("tells a drift apart in each direction", () => {
    const declared: Shape = { type: "object", fields: [{ name: "phase", type: "text", values: ["a", "b"] }, { name: "n", type: "integer" }] };
    expect(differences(declared, shapeOf(z.object({ phase: z.enum(["a"]), n: z.number().int() })), "reads", "")).toEqual([
      'phase: words ["a","b"] sent, ["a"] accepted',
    ]);
    expect(differences(declared, shapeOf(z.object({ phase: z.string(), n: z.number().nullable() })), "sends", "")).toEqual([
      "phase: words \"any text\" sent, [\"a\",\"b\"] accepted",
      "n: the shell declares integer, the page's rule number",
    ]);
    expect(differences(declared, shapeOf(z.object({ phase: z.enum(["a", "b"]), extra: z.string().optional() })), "reads", "")).toEqual([
      "n: declared by the shell, not in the page's rule",
      "extra: in the page's rule, not declared by the shell",
    ]);
  });
});
