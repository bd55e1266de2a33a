import { ApiError, type ApiFieldError } from "../../api/client.ts";

/**
 * The library server's own sentence for a refusal, or `fallback` for anything else: a lost
 * connection's wording is the browser's, not one a person can act on in a dialog.
 */
export function serverSentence(failure: unknown, fallback: string): string {
  return failure instanceof ApiError && failure.message ? failure.message : fallback;
}

/** The fields the server refused, each with its reason; none when the failure was not a refusal. */
export function refusedFields(failure: unknown): readonly ApiFieldError[] {
  return failure instanceof ApiError ? failure.details : [];
}
