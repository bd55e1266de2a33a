import { ROLE_LABELS, type UserRole } from "@orvane/shared";
import { useRef } from "react";
import { serverSentence } from "../../state/store/failures.ts";
import { PasswordFields } from "./PasswordFields.tsx";
import { usePasswordForm } from "./usePasswordForm.ts";
import { ErrorBanner } from "../../components/ErrorBanner.tsx";
import { useEscapeKey } from "../../components/useEscapeKey.ts";
import { useDialogFocus } from "../../components/useDialogFocus.ts";

export interface ChangePasswordDialogProps {
  user: { name: string; email: string; role: UserRole } | null;
  changePassword: (current: string, next: string) => Promise<unknown>;
  onClose: () => void;
}

const WORDING = {
  emptyCurrent: "Enter your current password",
  mismatch: (nextLength: number, repeatLength: number) =>
    `The two new passwords do not match — ${nextLength} characters in New password, ${repeatLength} in New password again`,
};

export function ChangePasswordDialog({ user, changePassword, onClose }: ChangePasswordDialogProps) {
  const owner = { email: user?.email ?? null, name: user?.name ?? null };
  const { values, setValues, busy, error, save } = usePasswordForm({
    owner,
    wording: WORDING,
    changePassword,
    onSaved: onClose,
    // A network failure's own text is no sentence for this dialog; only the server's is.
    describeFailure: (failure) =>
      serverSentence(failure, "Could not change your password"),
  });

  // Escape closes even while a change runs; the change still completes and the store reports it.
  useEscapeKey(onClose);
  const panel = useRef<HTMLElement>(null);
  useDialogFocus(panel);

  return (
    <div className="backdrop" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <section ref={panel} className="dialog panel" role="dialog" aria-modal="true" aria-labelledby="change-password-title">
        <header className="dialog__head">
          <span className="eyebrow">Your account</span>
          <h2 id="change-password-title">Change your password</h2>
          <p className="dim">
            {user?.name || "Signed in"}
            {user && ` · ${ROLE_LABELS[user.role]}`}
          </p>
        </header>
        <ErrorBanner message={error} />
        <form className="form" onSubmit={(event) => void save(event)} noValidate>
          <PasswordFields
            idPrefix="change-password"
            labels={{ current: "Current password", next: "New password", repeat: "New password again" }}
            values={values}
            onChange={setValues}
            owner={owner}
            disabled={busy}
          />
          <footer className="dialog__foot">
            <p className="note faint">Any other device you are signed in on is signed out.</p>
            <button type="button" className="btn btn--secondary" disabled={busy} onClick={onClose}>
              Cancel
            </button>
            <button type="submit" className="btn btn--primary" disabled={busy}>
              {busy ? "Changing…" : "Change password"}
            </button>
          </footer>
        </form>
      </section>
    </div>
  );
}
