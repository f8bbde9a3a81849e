import { type KeyboardEvent, useRef, useState } from "react";
import { usePressRipple } from "../plain/usePressRipple";
import { useFocusRipple } from "../plain/useFocusRipple";

export interface LoginTabsProps {
  labels: readonly string[];
  selected: number;
  onSelect: (index: number) => void;
}

// Where each key moves the focus among `count` tabs; selection waits for Enter, Space or a click.
const MOVES: Record<string, (at: number, count: number) => number> = {
  ArrowRight: (at, count) => (at + 1) % count,
  ArrowLeft: (at, count) => (at + count - 1) % count,
  Home: () => 0,
  End: (_at, count) => count - 1,
};

/**
 * A row of tabs of equal width with a line under the chosen one. One tab is in the Tab order:
 * the focused one while focus is among them, otherwise the chosen one.
 */
export function LoginTabs({ labels, selected, onSelect }: LoginTabsProps) {
  const [focused, setFocused] = useState<number | null>(null);
  const tabs = useRef<(HTMLButtonElement | null)[]>([]);
  const reachable = focused ?? selected;
  const onKeyDown = (event: KeyboardEvent) => {
    const move = MOVES[event.key];
    const at = tabs.current.findIndex((tab) => tab === document.activeElement);
    if (!move || at < 0) return;
    event.preventDefault();
    tabs.current[move(at, labels.length)]?.focus();
  };
  return (
    <div className="login-tabs">
      <div role="tablist" className="login-tab-list" onKeyDown={onKeyDown}>
        {labels.map((label, index) => (
          <LoginTab
            key={label}
            ref={(tab) => void (tabs.current[index] = tab)}
            label={label}
            selected={index === selected}
            reachable={index === reachable}
            onSelect={() => onSelect(index)}
            onFocus={() => setFocused(index)}
            onBlur={() => setFocused(null)}
          />
        ))}
      </div>
      <span
        className="login-tab-indicator"
        style={{ left: `${(100 * selected) / labels.length}%`, width: `${100 / labels.length}%` }}
      />
    </div>
  );
}

interface LoginTabProps {
  ref: (tab: HTMLButtonElement | null) => void;
  label: string;
  selected: boolean;
  reachable: boolean;
  onSelect: () => void;
  onFocus: () => void;
  onBlur: () => void;
}

function LoginTab({ ref, label, selected, reachable, onSelect, onFocus, onBlur }: LoginTabProps) {
  const ripple = usePressRipple();
  const focus = useFocusRipple(ripple);
  return (
    <button
      {...ripple.handlers}
      ref={ref}
      type="button"
      role="tab"
      className="login-tab"
      aria-selected={selected}
      tabIndex={reachable ? 0 : -1}
      onClick={() => !selected && onSelect()}
      onFocus={(event) => {
        focus.onFocus(event);
        onFocus();
      }}
      onBlur={(event) => {
        focus.onBlur(event);
        onBlur();
      }}
      onKeyDown={focus.onKeyDown}
      onKeyUp={focus.onKeyUp}
    >
      {label}
      {ripple.layer}
    </button>
  );
}
