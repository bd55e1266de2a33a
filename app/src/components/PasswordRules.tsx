import { passwordChecks, type PasswordOwner } from "@orvane/shared";

export interface PasswordRulesProps {
  value: string;
  owner?: PasswordOwner;
  hint?: string;
}

/** The password policy as a checklist; every form that chooses a password shows this one. */
export function PasswordRules({ value, owner, hint }: PasswordRulesProps) {
  return (
    <div>
      <ul className="password-rules">
        {passwordChecks(value, owner).map((check) => (
          <li
            key={check.id}
            className={check.met ? "password-rules__item password-rules__item--met" : "password-rules__item"}
            data-met={check.met}
          >
            <span className="password-rules__mark" aria-hidden="true">
              {check.met ? "●" : "○"}
            </span>
            {check.label}
          </li>
        ))}
      </ul>
      {hint && <p className="password-rules__hint">{hint}</p>}
    </div>
  );
}
