import { passwordRefusal, ROLE_LABELS } from "@orvane/shared";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { serverSentence } from "../../state/store/failures.ts";
import { PasswordInput } from "../../components/PasswordInput.tsx";
import { PasswordRules } from "../../components/PasswordRules.tsx";
import type { StudioUser } from "../../state/store/team.ts";
import { passwordSetNotice } from "./teamNotices.ts";
import { generateTemporaryPassword } from "./temporaryPassword.ts";
import { ErrorBanner } from "../../components/ErrorBanner.tsx";
import { useEscapeKey } from "../../components/useEscapeKey.ts";
import { useDialogFocus } from "../../components/useDialogFocus.ts";

export interface ResetPasswordDialogProps {
  person: StudioUser;
  resetPassword: (password: string) => Promise<{ devicesSignedOut: number }>;
  /** Called with the sentence that tells the administrator what happened. */
  onReset: (sentence: string) => void;
  onClose: () => void;
}

const FIELD_ID = "reset-password-new";

export function ResetPasswordDialog({ person, resetPassword, onReset, onClose }: ResetPasswordDialogProps) {
  const [password, setPassword] = useState(() => generateTemporaryPassword());
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const owner = { email: person.email, name: person.name };
  const refusal = passwordRefusal(password, owner);

  // Selected, so an administrator who would rather type their own simply starts typing.
  useEffect(() => {
    const field = document.getElementById(FIELD_ID);
    if (field instanceof HTMLInputElement) {
      field.focus();
      field.select();
    }
  }, []);
  useEscapeKey(onClose);
  const panel = useRef<HTMLElement>(null);
  useDialogFocus(panel);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    if (refusal) {
      setError(refusal);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      const { devicesSignedOut } = await resetPassword(password);
      onReset(passwordSetNotice(person.name, devicesSignedOut));
    } catch (failure) {
      setError(serverSentence(failure, "Could not reset that password"));
    } finally {
      setBusy(false);
    }
  }

  return (
    <div className="backdrop" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <section ref={panel} className="dialog panel" role="dialog" aria-modal="true" aria-labelledby="reset-password-title">
        <header className="dialog__head">
          <span className="eyebrow">Reset a password</span>
          <h2 id="reset-password-title">{person.name}</h2>
          <p className="dim">
            {person.email} · {ROLE_LABELS[person.role]}
          </p>
        </header>
        <ErrorBanner message={error} />
        <form
          className="form"
          onSubmit={(event) => void submit(event)}
          // Enter answers even while "Set password" is disabled, so the refusal is said, not just implied.
          onKeyDown={(event) => event.key === "Enter" && event.target instanceof HTMLInputElement && void submit(event)}
          noValidate
        >
          <div className="field">
            <label htmlFor={FIELD_ID}>New password</label>
            <div className="team-reset__row">
              <PasswordInput
                id={FIELD_ID}
                value={password}
                onChange={setPassword}
                autoComplete="off"
                disabled={busy}
                initiallyShown
              />
              <button
                type="button"
                className="btn btn--secondary"
                title="Replace it with another generated one"
                disabled={busy}
                onClick={() => setPassword(generateTemporaryPassword())}
              >
                Another
              </button>
            </div>
            <PasswordRules
              value={password}
              owner={owner}
              hint="Give them this one — the app asks them to choose their own the first time they sign in."
            />
          </div>
          <footer className="dialog__foot">
            <p className="note faint">Every device they are signed in on is signed out.</p>
            <button type="button" className="btn btn--secondary" disabled={busy} onClick={onClose}>
              Cancel
            </button>
            <button type="submit" className="btn btn--primary" disabled={busy || refusal !== null}>
              {busy ? "Setting…" : "Set password"}
            </button>
          </footer>
        </form>
      </section>
    </div>
  );
}
