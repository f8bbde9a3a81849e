import { type ReactNode, useEffect, useId, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { useModal } from "./useModal";
import "./plain.css";

export interface PlainDialogProps {
  open: boolean;
  title: ReactNode;
  /** The dialog's texts, between its title and its actions. */
  children: ReactNode;
  /** The buttons at its foot, right-aligned. */
  actions: ReactNode;
  /** How closing fades out: the opacity transition and its length in milliseconds. */
  exit: { transition: string; ms: number };
  className?: string;
  /**
   * Drawn where it stands instead of on the page's body: the page document's still picture of the
   * first screen is written without a body to draw on.
   */
  inPlace?: boolean;
}

// Drawn by the stylesheet (.plain-dialog*) for the first screen, where the widget set's dialog
// would work out its styles, portal, focus trap and scroll lock while the program starts.
/**
 * A modal dialog drawn as the widget set's extra-small, full-width dialog, open from its first
 * frame. Only its own buttons close it: the backdrop and Escape do nothing.
 */
export function PlainDialog(props: PlainDialogProps) {
  const { open, exit } = props;
  const [shown, setShown] = useState(open);
  if (open && !shown) setShown(true);
  const leaving = shown && !open;
  useEffect(() => {
    if (!leaving) return;
    const timer = window.setTimeout(() => setShown(false), exit.ms);
    return () => window.clearTimeout(timer);
  }, [leaving, exit.ms]);
  return shown ? <ShownDialog {...props} /> : null;
}

function ShownDialog({
  open,
  title,
  children,
  actions,
  exit,
  className,
  inPlace,
}: PlainDialogProps) {
  const root = useRef<HTMLDivElement>(null);
  const paper = useRef<HTMLDivElement>(null);
  const onKeyDown = useModal(open, root, paper);
  const titleId = useId();
  const fading = open ? undefined : { opacity: 0, transition: exit.transition };
  const dialog = (
    <div
      ref={root}
      role="presentation"
      className={className ? `plain-dialog ${className}` : "plain-dialog"}
      onKeyDown={onKeyDown}
    >
      <div className="plain-dialog-backdrop" aria-hidden="true" style={fading} />
      <div className="plain-dialog-container" role="presentation" tabIndex={-1} style={fading}>
        <div
          ref={paper}
          className="plain-dialog-paper"
          role="dialog"
          aria-modal="true"
          aria-labelledby={titleId}
          tabIndex={-1}
        >
          <h2 id={titleId} className="plain-dialog-title">
            {title}
          </h2>
          <div className="plain-dialog-content">{children}</div>
          <div className="plain-dialog-actions">{actions}</div>
        </div>
      </div>
    </div>
  );
  return inPlace ? dialog : createPortal(dialog, document.body);
}
