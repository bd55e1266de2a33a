import type { PasswordOwner } from "@orvane/shared";
import { PasswordInput } from "../../components/PasswordInput.tsx";
import { PasswordRules } from "../../components/PasswordRules.tsx";
import { repeatReadout, type PasswordFormValues } from "./passwordForm.ts";

export interface PasswordFieldsProps {
  idPrefix: string;
  labels: { current: string; next: string; repeat: string };
  values: PasswordFormValues;
  onChange: (values: PasswordFormValues) => void;
  owner: PasswordOwner;
  disabled: boolean;
}

/** The three fields both password forms share: current, new with its checklist, and repeat. */
export function PasswordFields({ idPrefix, labels, values, onChange, owner, disabled }: PasswordFieldsProps) {
  const id = (name: string) => `${idPrefix}-${name}`;
  return (
    <>
      <div className="field">
        <label htmlFor={id("current")}>{labels.current}</label>
        <PasswordInput
          id={id("current")}
          value={values.current}
          onChange={(current) => onChange({ ...values, current })}
          autoComplete="current-password"
          disabled={disabled}
          autoFocus
        />
      </div>
      <div className="field">
        <label htmlFor={id("next")}>{labels.next}</label>
        <PasswordInput
          id={id("next")}
          value={values.next}
          onChange={(next) => onChange({ ...values, next })}
          autoComplete="new-password"
          disabled={disabled}
        />
        <PasswordRules value={values.next} owner={owner} />
      </div>
      <div className="field">
        <label htmlFor={id("repeat")}>{labels.repeat}</label>
        <PasswordInput
          id={id("repeat")}
          value={values.repeat}
          onChange={(repeat) => onChange({ ...values, repeat })}
          autoComplete="new-password"
          disabled={disabled}
        />
        <p className="repeat-readout" aria-live="polite">
          {repeatReadout(values.next, values.repeat)}
        </p>
      </div>
    </>
  );
}
