import type { StudioUser } from "../../state/store/team.ts";

export interface RemovalBannerProps {
  person: StudioUser;
  text: string;
  working: boolean;
  onText: (text: string) => void;
  onRemove: () => void;
  onKeep: () => void;
}

/** The address is the one thing about a person that is unique in a workspace; two people may share a name. */
export function confirmsRemoval(typed: string, person: { email: string }): boolean {
  return typed.trim().toLowerCase() === person.email.trim().toLowerCase();
}

export function RemovalBanner({ person, text, working, onText, onRemove, onKeep }: RemovalBannerProps) {
  const confirmed = confirmsRemoval(text, person);
  return (
    <section className="banner banner--warn team-removal" aria-label="Removing an account">
      <div className="team-removal__body">
        <p>
          Remove <strong>{person.name}</strong> from the workspace? Their account is deleted, and every laptop it is
          signed in on stops working on its next request.
        </p>
        <p className="team-removal__hint">
          Nothing they made goes with them: items, versions and run-of-show slots keep their records and simply lose
          the name. This cannot be undone — <strong>Disable</strong> beside them is the reversible way to close an
          account, and it is usually the one to want.
        </p>
        <p className="team-removal__hint">
          Type their email address to confirm: <strong>{person.email}</strong>
        </p>
        <form
          className="team-removal__confirm"
          onSubmit={(event) => {
            event.preventDefault();
            if (confirmed && !working) onRemove();
          }}
        >
          <input
            className="input"
            value={text}
            onChange={(event) => onText(event.target.value)}
            placeholder={person.email}
            aria-label="Type the email address to confirm removing this account"
            autoComplete="off"
            spellCheck={false}
            disabled={working}
          />
          <button type="submit" className="btn btn--danger" disabled={working || !confirmed}>
            {working ? "Removing…" : "Remove for ever"}
          </button>
          <button type="button" className="btn btn--secondary" disabled={working} onClick={onKeep}>
            Keep them
          </button>
        </form>
      </div>
    </section>
  );
}
