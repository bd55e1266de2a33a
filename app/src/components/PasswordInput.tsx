import { useState } from "react";
import { Icon } from "./Icon.tsx";

export interface PasswordInputProps {
  id: string;
  value: string;
  onChange: (value: string) => void;
  autoComplete: "current-password" | "new-password" | "off";
  disabled?: boolean;
  required?: boolean;
  autoFocus?: boolean;
  initiallyShown?: boolean;
}

/** A password box with its own reveal control, the same in every form of the application. */
export function PasswordInput({
  id,
  value,
  onChange,
  autoComplete,
  disabled = false,
  required = false,
  autoFocus = false,
  initiallyShown = false,
}: PasswordInputProps) {
  const [shown, setShown] = useState(initiallyShown);
  const label = shown ? "Hide the password" : "Show the password";
  return (
    <div className="password-input">
      <input
        id={id}
        className="input password-input__box"
        type={shown ? "text" : "password"}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        autoComplete={autoComplete}
        spellCheck={false}
        disabled={disabled}
        required={required}
        autoFocus={autoFocus}
      />
      <button
        type="button"
        className="password-input__reveal"
        title={label}
        aria-label={label}
        aria-pressed={shown}
        aria-controls={id}
        disabled={disabled}
        // Keeping the focus where it is: if the box lost it first, the form would redraw and
        // move this button out from under the pointer before the click landed.
        onMouseDown={(event) => event.preventDefault()}
        onClick={() => setShown((was) => !was)}
      >
        <Icon name={shown ? "eyeOff" : "eye"} size={18} />
      </button>
    </div>
  );
}
