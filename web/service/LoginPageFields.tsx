import { type InputHTMLAttributes, type SyntheticEvent, useId } from "react";
import { usePressRipple } from "../plain/usePressRipple";
import { useFocusRipple } from "../plain/useFocusRipple";

export interface LoginFieldProps extends Pick<
  InputHTMLAttributes<HTMLInputElement>,
  "type" | "autoComplete" | "maxLength" | "inputMode"
> {
  label: string;
  value: string;
  onChange: (value: string) => void;
}

/**
 * An outlined text field. Its label rests inside until the field is focused or holds text (or
 * the browser has filled it in); the stylesheet then floats it into a gap in the frame.
 */
export function LoginField({ label, value, onChange, ...input }: LoginFieldProps) {
  const id = useId();
  return (
    <div className={value === "" ? "login-field" : "login-field login-field-filled"}>
      <div className="login-input">
        <input
          {...input}
          id={id}
          type={input.type ?? "text"}
          value={value}
          onChange={(event) => onChange(event.target.value)}
        />
        <fieldset aria-hidden="true" className="login-outline">
          <legend>
            <span>{label}</span>
          </legend>
        </fieldset>
        <label htmlFor={id} className="login-label">
          {label}
        </label>
      </div>
    </div>
  );
}

const BOX_PATHS = {
  blank:
    "M19 5v14H5V5h14m0-2H5c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h14c1.1 0 2-.9 2-2V5c0-1.1-.9-2-2-2z",
  ticked:
    "M19 3H5c-1.11 0-2 .9-2 2v14c0 1.1.89 2 2 2h14c1.11 0 2-.9 2-2V5c0-1.1-.89-2-2-2zm-9 14l-5-5 1.41-1.41L10 14.17l7.59-7.59L19 8l-9 9z",
};

export interface LoginCheckboxProps {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}

/** A ticked or empty box before its text; the whole label toggles it, as Space does. */
export function LoginCheckbox({ label, checked, onChange }: LoginCheckboxProps) {
  const ripple = usePressRipple();
  const focus = useFocusRipple(ripple);
  // A press ripples from the box's centre wherever it lands.
  const press = (event: SyntheticEvent) => ripple.actions.current?.start(event, { center: true });
  return (
    <label className="login-check">
      <span
        {...ripple.handlers}
        {...focus}
        onMouseDown={press}
        onTouchStart={press}
        className={checked ? "login-check-box login-checked" : "login-check-box"}
      >
        <input
          type="checkbox"
          checked={checked}
          onChange={(event) => onChange(event.target.checked)}
        />
        <svg focusable="false" aria-hidden="true" viewBox="0 0 24 24">
          <path d={checked ? BOX_PATHS.ticked : BOX_PATHS.blank} />
        </svg>
        {ripple.layer}
      </span>
      <span className="login-text">{label}</span>
    </label>
  );
}
