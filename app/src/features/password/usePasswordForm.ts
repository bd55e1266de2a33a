import type { PasswordOwner } from "@orvane/shared";
import { useState, type FormEvent } from "react";
import { passwordFormError, type PasswordFormValues, type PasswordFormWording } from "./passwordForm.ts";

const EMPTY: PasswordFormValues = { current: "", next: "", repeat: "" };

export interface PasswordFormOptions {
  owner: PasswordOwner;
  wording: PasswordFormWording;
  changePassword: (current: string, next: string) => Promise<unknown>;
  /** Runs once the server took the new password. */
  onSaved?: () => void;
  /** The sentence a failed change shows. */
  describeFailure: (failure: unknown) => string;
}

/**
 * The state both password forms share: the three fields, the check made before anything is sent,
 * and one change at a time.
 */
export function usePasswordForm({ owner, wording, changePassword, onSaved, describeFailure }: PasswordFormOptions) {
  const [values, setValues] = useState(EMPTY);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  async function save(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (busy) return;
    const refusal = passwordFormError(values, owner, wording);
    if (refusal) {
      setError(refusal);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await changePassword(values.current, values.next);
      onSaved?.();
    } catch (failure) {
      setError(describeFailure(failure));
      setBusy(false);
    }
  }

  return { values, setValues, busy, error, save };
}
