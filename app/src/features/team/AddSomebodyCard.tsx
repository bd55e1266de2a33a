import { ROLE_LABELS, type UserRole } from "@orvane/shared";
import type { FormEvent } from "react";
import { PasswordInput } from "../../components/PasswordInput.tsx";
import { PasswordRules } from "../../components/PasswordRules.tsx";
import type { FieldErrors, InvitationForm } from "./invitation.ts";
import { whoYouCanAdd } from "./teamRules.ts";

export interface AddSomebodyCardProps {
  actorRole: UserRole;
  assignable: readonly UserRole[];
  form: InvitationForm;
  errors: FieldErrors;
  working: boolean;
  onChange: (form: InvitationForm) => void;
  onAdd: () => void;
}

function FieldError({ id, text }: { id: string; text: string | undefined }) {
  return text ? (
    <p id={id} className="team-add__error">
      {text}
    </p>
  ) : null;
}

export function AddSomebodyCard({ actorRole, assignable, form, errors, working, onChange, onAdd }: AddSomebodyCardProps) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onAdd();
  };
  return (
    <section className="panel team-card" aria-labelledby="team-add-title">
      <h2 id="team-add-title">Add somebody</h2>
      <p className="dim">
        Admins see the studio in this app. Operators and reps see the library and the presenter. {whoYouCanAdd(actorRole)}
      </p>
      <form className="team-add" onSubmit={submit} noValidate>
        <div className="team-add__row">
          <div className="field">
            <label htmlFor="team-add-name">Name</label>
            <input
              id="team-add-name"
              className="input"
              value={form.name}
              onChange={(event) => onChange({ ...form, name: event.target.value })}
              autoComplete="off"
              aria-describedby={errors.name ? "team-add-name-error" : undefined}
            />
            <FieldError id="team-add-name-error" text={errors.name} />
          </div>
          <div className="field">
            <label htmlFor="team-add-email">Email</label>
            <input
              id="team-add-email"
              className="input"
              type="email"
              value={form.email}
              onChange={(event) => onChange({ ...form, email: event.target.value })}
              autoComplete="off"
              spellCheck={false}
              aria-describedby={errors.email ? "team-add-email-error" : undefined}
            />
            <FieldError id="team-add-email-error" text={errors.email} />
          </div>
          <div className="field">
            <label htmlFor="team-add-password">Temporary password</label>
            <PasswordInput
              id="team-add-password"
              value={form.password}
              onChange={(password) => onChange({ ...form, password })}
              autoComplete="new-password"
              disabled={working}
            />
          </div>
          <div className="field">
            <label htmlFor="team-add-role">Role</label>
            <select
              id="team-add-role"
              className="input"
              value={form.role}
              onChange={(event) => onChange({ ...form, role: event.target.value as UserRole })}
            >
              {assignable.map((role) => (
                <option key={role} value={role}>
                  {ROLE_LABELS[role]}
                </option>
              ))}
            </select>
            <FieldError id="team-add-role-error" text={errors.role} />
          </div>
          <button type="submit" className="btn btn--primary" disabled={working}>
            {working ? "Adding…" : "Add"}
          </button>
        </div>
        {errors.password ? (
          <FieldError id="team-add-password-error" text={errors.password} />
        ) : (
          <PasswordRules
            value={form.password}
            owner={{ email: form.email.trim(), name: form.name.trim() }}
            hint="They choose their own at first sign-in."
          />
        )}
      </form>
    </section>
  );
}
