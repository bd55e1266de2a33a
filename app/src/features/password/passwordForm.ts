import { passwordRefusal, type PasswordOwner } from "@orvane/shared";

export interface PasswordFormValues {
  current: string;
  next: string;
  repeat: string;
}

/** What the form says under the repeat field while the person types. */
export function repeatReadout(next: string, repeat: string): string {
  if (repeat === "") return "The same characters again.";
  if (repeat === next) return "Both fields match.";
  return `Not the same yet: ${repeat.length} characters here, ${next.length} above.`;
}

export interface PasswordFormWording {
  emptyCurrent: string;
  mismatch: (nextLength: number, repeatLength: number) => string;
}

/** The sentence that stops a save before it reaches the server, or null when it may go. */
export function passwordFormError(
  values: PasswordFormValues,
  owner: PasswordOwner,
  wording: PasswordFormWording,
): string | null {
  if (values.current === "") return wording.emptyCurrent;
  const refusal = passwordRefusal(values.next, owner);
  if (refusal) return refusal;
  if (values.repeat !== values.next) return wording.mismatch(values.next.length, values.repeat.length);
  return null;
}
