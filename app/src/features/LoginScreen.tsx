import { useState, type FormEvent } from "react";
import { PasswordInput } from "../components/PasswordInput.tsx";
import { BrandHeader } from "../components/BrandHeader.tsx";

/** The audit trail's label for this sign-in, derived from the kind of computer. */
export function sessionNameFor(userAgent: string): string {
  return `${/mac/i.test(userAgent) ? "Mac" : "Windows"} desktop`;
}

export interface LoginScreenProps {
  error: string | null;
  notice: string | null;
  onSignIn: (email: string, password: string, sessionName: string) => Promise<void> | void;
  onDismissError: () => void;
  onDismissNotice: () => void;
}

export function LoginScreen({ error, notice, onSignIn, onDismissError, onDismissNotice }: LoginScreenProps) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    try {
      await onSignIn(email, password, sessionNameFor(navigator.userAgent));
    } finally {
      setBusy(false);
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
