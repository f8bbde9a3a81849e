import type { PageKey } from "../model/pageKey";
import { usePressRipple } from "../plain/usePressRipple";
import { NAV_ITEMS } from "./navItems";
import { APP_VERSION } from "./version";

export interface SidebarProps {
  page: PageKey;
  onNavigate: (page: PageKey) => void;
}

// Plain elements styled by the stylesheet (.nav-*): the sidebar is drawn in the first frame,
// where widget components would each work out styles of their own.
/** Brand, the page entries (always clickable) and the version footer; narrow windows hide labels. */
export function Sidebar({ page, onNavigate }: SidebarProps) {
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
  onClick: () => void;
}

/** One entry; a press shows the widget set's ripple from where it was pressed. */
function NavEntry({ label, iconPath, current, onClick }: NavEntryProps) {
  const ripple = usePressRipple();
  return (
    <button
      type="button"
      className="nav-entry"
      aria-label={label}
      aria-current={current ? "page" : undefined}
      onClick={onClick}
      {...ripple.handlers}
    >
      <span className="nav-icon">
        <svg focusable="false" aria-hidden="true" viewBox="0 0 24 24">
          <path d={iconPath} />
        </svg>
      </span>
      <span className="nav-label">{label}</span>
      {ripple.layer}
    </button>
  );
}
