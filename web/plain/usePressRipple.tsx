import TouchRipple, {
  type TouchRippleActions,
  type TouchRippleProps,
} from "@mui/material/ButtonBase/TouchRipple";
import {
  type ForwardRefExoticComponent,
  type ReactNode,
  type RefAttributes,
  type RefObject,
  type SyntheticEvent,
  useEffect,
  useRef,
  useState,
} from "react";
import { afterFirstFrame } from "./afterFirstFrame";

// The ripple layer is a component with a ref at run time; its declaration names only the render
// function inside it.
const Ripple = TouchRipple as unknown as ForwardRefExoticComponent<
  TouchRippleProps & RefAttributes<TouchRippleActions>
>;

type Handler = (event: SyntheticEvent) => void;

/** The pointer handlers that start a ripple where an element is pressed and end it on release. */
export interface PressHandlers {
  onMouseDown: Handler;
  onTouchStart: Handler;
  onMouseUp: Handler;
  onMouseLeave: Handler;
  onContextMenu: Handler;
  onDragLeave: Handler;
  onTouchEnd: Handler;
  onTouchMove: Handler;
  onBlur: Handler;
}

export interface PressRipple {
  handlers: PressHandlers;
  /** The ripple layer, the pressed element's last child; nothing until the first frame is painted. */
  layer: ReactNode;
  /** Whether the layer is in place, so that ripples started without a pointer can be drawn. */
  ready: boolean;
  /** The layer's own actions, for ripples that no pointer starts (keyboard focus and keys). */
  actions: RefObject<TouchRippleActions | null>;
}

/**
 * The widget set's press ripple for a plain element. Its layer is not drawn before a press, so it
 * is mounted only once the first frame is on screen and stays out of the start-up's way.
 */
export function usePressRipple(): PressRipple {
  const [ready, setReady] = useState(false);
  useEffect(() => afterFirstFrame(() => setReady(true)), []);
  const actions = useRef<TouchRippleActions>(null);
  const start = (event: SyntheticEvent) => actions.current?.start(event);
  const stop = (event: SyntheticEvent) => actions.current?.stop(event);
  return {
    handlers: {
      onMouseDown: start,
      onTouchStart: start,
      onMouseUp: stop,
      onMouseLeave: stop,
      onContextMenu: stop,
      onDragLeave: stop,
      onTouchEnd: stop,
      onTouchMove: stop,
      onBlur: stop,
    },
    layer: ready ? <Ripple ref={actions} /> : null,
    ready,
    actions,
  };
}
