import {
  type ButtonHTMLAttributes,
  type FocusEvent,
  type KeyboardEvent,
  type Ref,
  type SyntheticEvent,
  useEffect,
  useRef,
  useState,
} from "react";
import { type PressRipple, usePressRipple } from "./usePressRipple";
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

/**
 * Keyboard focus pulses the ripple until the button loses it; Space while so focused presses it
 * once more from the centre. A pointer's focus shows nothing.
 */
function useFocusRipple({ actions, ready, handlers }: PressRipple, disabled: boolean) {
  const [focusVisible, setFocusVisible] = useState(false);
  const spaceDown = useRef(false);
  const pulsing = focusVisible && !disabled && ready;
  useEffect(() => {
    if (pulsing) actions.current?.pulsate();
  }, [pulsing, actions]);
  return {
    onFocus: (event: FocusEvent<HTMLButtonElement>) => {
      if (event.currentTarget.matches(":focus-visible")) setFocusVisible(true);
    },
    onBlur: (event: FocusEvent<HTMLButtonElement>) => {
      setFocusVisible(false);
      handlers.onBlur(event);
    },
    onKeyDown: (event: KeyboardEvent<HTMLButtonElement>) => {
      if (!focusVisible || event.key !== " " || spaceDown.current) return;
      spaceDown.current = true;
      actions.current?.stop(event, () => actions.current?.start(event));
    },
    onKeyUp: (event: KeyboardEvent<HTMLButtonElement>) => {
      if (event.key !== " ") return;
      spaceDown.current = false;
      if (focusVisible && !event.defaultPrevented)
        actions.current?.stop(event, () => actions.current?.pulsate(event));
    },
  };
}
