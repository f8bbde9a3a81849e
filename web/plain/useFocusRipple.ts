import { type FocusEvent, type KeyboardEvent, useEffect, useRef, useState } from "react";
import type { PressRipple } from "./usePressRipple";

/**
 * The widget set's keyboard ripple for a plain control: while focus came by keyboard the ripple
 * pulses (not on a disabled control); Space presses it once more from the centre. A pointer's focus
 * shows nothing. The handlers sit on the control or an element around it (the focused element is
 * the event's target).
 */
export function useFocusRipple({ actions, ready, handlers }: PressRipple, disabled = false) {
  const [focusVisible, setFocusVisible] = useState(false);
  const spaceDown = useRef(false);
  const pulsing = focusVisible && !disabled && ready;
  useEffect(() => {
    if (pulsing) actions.current?.pulsate();
  }, [pulsing, actions]);
  return {
    onFocus: (event: FocusEvent<HTMLElement>) => {
      if (event.target.matches(":focus-visible")) setFocusVisible(true);
    },
    onBlur: (event: FocusEvent<HTMLElement>) => {
      setFocusVisible(false);
      handlers.onBlur(event);
    },
    onKeyDown: (event: KeyboardEvent<HTMLElement>) => {
      if (!focusVisible || event.key !== " " || spaceDown.current) return;
      spaceDown.current = true;
      actions.current?.stop(event, () => actions.current?.start(event));
    },
    onKeyUp: (event: KeyboardEvent<HTMLElement>) => {
      if (event.key !== " ") return;
      spaceDown.current = false;
      if (focusVisible && !event.defaultPrevented)
        actions.current?.stop(event, () => actions.current?.pulsate(event));
    },
  };
}
