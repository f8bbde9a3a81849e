import TouchRipple, {
  type TouchRippleActions,
  type TouchRippleProps,
} from "@mui/material/ButtonBase/TouchRipple";
import {
  type ForwardRefExoticComponent,
  type RefAttributes,
  type SyntheticEvent,
  useEffect,
  useRef,
  useState,
} from "react";
import type { PageKey } from "../model/pageKey";
import { afterFirstFrame } from "./afterFirstFrame";
import { NAV_ITEMS } from "./navItems";
import { APP_VERSION } from "./version";

// The ripple layer is a component with a ref at run time; its declaration names only the render
// function inside it.
const Ripple = TouchRipple as unknown as ForwardRefExoticComponent<
  TouchRippleProps & RefAttributes<TouchRippleActions>
>;

export interface SidebarProps {
  page: PageKey;
  onNavigate: (page: PageKey) => void;
}

// Plain elements styled by the stylesheet (.nav-*): the sidebar is drawn in the first frame,
// where widget components would each work out styles of their own.
/** Brand, the page entries (always clickable) and the version footer; narrow windows hide labels. */
export function Sidebar({ page, onNavigate }: SidebarProps) {
  // The entries' press ripples are not drawn before a press: their layers come after the first frame.
  const [ripples, setRipples] = useState(false);
  useEffect(() => afterFirstFrame(() => setRipples(true)), []);
  return (
    <nav className="sidebar" aria-label="主导航">
      <div className="brand">
        <img src="/app-icon.png" alt="" />
        <div className="brand-name">澄禾显微AI</div>
      </div>
      <ul className="nav-list">
        {NAV_ITEMS.map(([key, label, iconPath]) => (
          <NavEntry
            key={key}
            label={label}
            iconPath={iconPath}
            current={key === page}
            ripple={ripples}
            onClick={() => onNavigate(key)}
          />
        ))}
      </ul>
      <div className="nav-footer">
        <div>实验阶段版本</div>
        <div>v{APP_VERSION}</div>
      </div>
    </nav>
  );
}

interface NavEntryProps {
  label: string;
  iconPath: string;
  current: boolean;
  ripple: boolean;
  onClick: () => void;
}

/** One entry; a press shows the widget set's ripple from where it was pressed. */
function NavEntry({ label, iconPath, current, ripple, onClick }: NavEntryProps) {
  const layer = useRef<TouchRippleActions>(null);
  const start = (event: SyntheticEvent) => layer.current?.start(event);
  const stop = (event: SyntheticEvent) => layer.current?.stop(event);
  return (
    <button
      type="button"
      className="nav-entry"
      aria-label={label}
      aria-current={current ? "page" : undefined}
      onClick={onClick}
      onMouseDown={start}
      onTouchStart={start}
      onMouseUp={stop}
      onMouseLeave={stop}
      onContextMenu={stop}
      onDragLeave={stop}
      onTouchEnd={stop}
      onTouchMove={stop}
      onBlur={stop}
    >
      <span className="nav-icon">
        <svg focusable="false" aria-hidden="true" viewBox="0 0 24 24">
          <path d={iconPath} />
        </svg>
      </span>
      <span className="nav-label">{label}</span>
      {ripple && <Ripple ref={layer} />}
    </button>
  );
}
