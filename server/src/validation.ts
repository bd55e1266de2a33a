import { validateBody } from "@orvane/shared";
import type { z } from "zod";
import { Refusal, VALIDATION_SENTENCE } from "./errors.ts";

/** Validates a body with a shared rule; a refused body answers 400 with every failed field. */
export function parseBody<S extends z.ZodType>(schema: S, body: unknown): z.output<S> {
  const result = validateBody(schema, body ?? {});
  if (result.ok) return result.value;
  throw new Refusal(400, VALIDATION_SENTENCE, result.refusals);
}
