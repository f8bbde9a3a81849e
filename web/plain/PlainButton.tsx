import type { ButtonHTMLAttributes, Ref, SyntheticEvent } from "react";
import { useFocusRipple } from "./useFocusRipple";
import { usePressRipple } from "./usePressRipple";
import "./plain.css";

type Handler = (event: SyntheticEvent) => void;

export interface PlainButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  /** As the widget set's buttons: filled, framed, or text only (the default). */
  variant?: "contained" | "outlined" | "text";
  /** The small size draws a smaller text; the padding stays the theme's. */
  size?: "medium" | "small";
  fullWidth?: boolean;
  /** A link inside a sentence: no padding, no minimum width, on the text's baseline. */
  inline?: boolean;
  ref?: Ref<HTMLButtonElement>;
}

// Plain elements styled by the stylesheet (.plain-button*): screens drawn in the first frame use
// this instead of the widget set's button, which works out its styles while the page starts.
/**
 * A button drawn and behaving as the widget set's button of the app theme: hover, press ripple,
 * and keyboard focus shown by a pulsing ripple (Space presses it again).
 */
export function PlainButton({
  variant = "text",
  size = "medium",
  fullWidth = false,
  inline = false,
  type = "button",
  className,
  children,
  ...rest
}: PlainButtonProps) {
  const ripple = usePressRipple();
  const focus = useFocusRipple(ripple, Boolean(rest.disabled));
  const classes = [
    "plain-button",
    `plain-button-${variant}`,
    size === "small" && "plain-button-small",
    fullWidth && "plain-button-full-width",
    inline && "plain-button-inline",
    className,
  ];
  // The caller's own handlers run first, then the ripple's.
  const chained: Record<string, Handler> = {};
  for (const [name, own] of Object.entries({ ...ripple.handlers, ...focus })) {
    const theirs = rest[name as keyof typeof rest] as Handler | undefined;
    chained[name] = (event) => {
      theirs?.(event);
      (own as Handler)(event);
    };
  }
  return (
    <button {...rest} {...chained} type={type} className={classes.filter(Boolean).join(" ")}>
      {children}
      {ripple.layer}
    </button>
  );
}
