import { BrandHeader } from "../../components/BrandHeader.tsx";
import { PasswordFields } from "./PasswordFields.tsx";
import { usePasswordForm } from "./usePasswordForm.ts";
import { ErrorBanner } from "../../components/ErrorBanner.tsx";

export interface FirstPasswordScreenProps {
  user: { name: string; email: string } | null;
  changePassword: (current: string, next: string) => Promise<unknown>;
  signOut: () => void;
}

const WORDING = {
  emptyCurrent: "Enter the password you just signed in with",
  mismatch: (nextLength: number, repeatLength: number) =>
    `The two new passwords do not match — ${nextLength} characters in the new one, ${repeatLength} in the repeat`,
};

/**
 * The only screen an account on an administrator's password can reach. There is no Cancel:
 * signing out is the one other way off it.
 */
export function FirstPasswordScreen({ user, changePassword, signOut }: FirstPasswordScreenProps) {
  const owner = { email: user?.email ?? null, name: user?.name ?? null };
  const { values, setValues, busy, error, save } = usePasswordForm({
    owner,
    wording: WORDING,
    changePassword,
    // Success needs nothing here: the account is no longer pending and the root moves on.
    describeFailure: (failure) =>
      failure instanceof Error && failure.message ? failure.message : "Could not change your password",
  });

  const opening = user?.name ? `${user.name}, an` : "An";
  return (
    <main className="door">
      <section className="door__panel panel" style={{ maxWidth: 460 }} aria-labelledby="first-password-title">
        <BrandHeader caption="Choose your password" />
        <h1 id="first-password-title" className="visually-hidden">
          Choose your password
        </h1>
        <p className="first-password__hint">
          {opening} administrator set the password you signed in with, so somebody else knows it. Pick one only you
          know — the rest of the app stays closed until you do.
        </p>
        <ErrorBanner message={error} />
        <form className="form" onSubmit={(event) => void save(event)} noValidate>
          <PasswordFields
            idPrefix="first-password"
            labels={{
              current: "The password you just used",
              next: "Your new password",
              repeat: "Your new password again",
            }}
            values={values}
            onChange={setValues}
            owner={owner}
            disabled={busy}
          />
          <button type="submit" className="btn btn--primary btn--block" disabled={busy}>
            {busy ? "Saving…" : "Save and continue"}
          </button>
        </form>
        <button type="button" className="btn btn--ghost first-password__switch" disabled={busy} onClick={signOut}>
          Sign in as somebody else
        </button>
      </section>
    </main>
  );
}
