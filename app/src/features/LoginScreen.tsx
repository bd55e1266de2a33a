import { useEffect, useState, type FormEvent } from "react";
import { PasswordInput } from "../components/PasswordInput.tsx";
import { BrandHeader } from "../components/BrandHeader.tsx";
import type { SignInOutcome } from "../state/store/index.ts";

/** Refusals of one address after which the rep is told the server will lock it. */
export const LOCKOUT_WARNING_AFTER = 3;

export const LOCKOUT_WARNING =
  "More failed sign-ins will lock this address for a while. If the password is lost, ask an administrator to set a new one.";

/** The server counts failures per address, case and surrounding spaces aside. */
const addressKey = (email: string): string => email.trim().toLowerCase();

/** The audit trail's label for this sign-in, derived from the kind of computer. */
export function sessionNameFor(userAgent: string): string {
  return `${/mac/i.test(userAgent) ? "Mac" : "Windows"} desktop`;
}

export interface LoginScreenProps {
  error: string | null;
  notice: string | null;
  onSignIn: (email: string, password: string, sessionName: string) => Promise<SignInOutcome>;
  onDismissError: () => void;
  onDismissNotice: () => void;
}

export function LoginScreen({ error, notice, onSignIn, onDismissError, onDismissNotice }: LoginScreenProps) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [refusals, setRefusals] = useState({ address: "", count: 0 });
  const refusedHere = refusals.address === addressKey(email) ? refusals.count : 0;
  const [failures, setFailures] = useState(0);

  // Back to the one field the rep has to type again, once the form is enabled again.
  useEffect(() => {
    if (failures > 0) document.getElementById("login-password")?.focus();
  }, [failures]);

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    const address = addressKey(email);
    let outcome: SignInOutcome = "failed";
    try {
      outcome = await onSignIn(email, password, sessionNameFor(navigator.userAgent));
    } finally {
      // A success swaps this screen for the next one; otherwise the address stays for another go.
      setBusy(false);
      if (outcome !== "signed-in") {
        setPassword("");
        setFailures((count) => count + 1);
      }
      if (outcome === "refused") {
        setRefusals((previous) => ({ address, count: previous.address === address ? previous.count + 1 : 1 }));
      }
    }
  }

  return (
    <main className="door">
      <section className="door__panel panel" style={{ maxWidth: 420 }} aria-label="Sign in">
        <BrandHeader caption="Portfolio" />
        {error && (
          <div role="alert">
            <button type="button" className="banner banner--error" onClick={onDismissError}>
              {error}
            </button>
          </div>
        )}
        {notice && (
          <div role="status">
            <button type="button" className="banner banner--info" onClick={onDismissNotice}>
              {notice}
            </button>
          </div>
        )}
        {refusedHere >= LOCKOUT_WARNING_AFTER && (
          <p className="banner banner--warn" role="note">
            {LOCKOUT_WARNING}
          </p>
        )}
        <form className="form" onSubmit={(event) => void submit(event)}>
          <div className="field">
            <label htmlFor="login-email">Email</label>
            <input
              id="login-email"
              className="input"
              type="email"
              autoComplete="username"
              required
              autoFocus
              value={email}
              onChange={(event) => setEmail(event.target.value)}
              disabled={busy}
            />
          </div>
          <div className="field">
            <label htmlFor="login-password">Password</label>
            <PasswordInput
              id="login-password"
              value={password}
              onChange={setPassword}
              autoComplete="current-password"
              required
              disabled={busy}
            />
          </div>
          <button type="submit" className="btn btn--primary btn--block" disabled={busy}>
            {busy ? "Signing in…" : "Sign in"}
          </button>
        </form>
      </section>
    </main>
  );
}
