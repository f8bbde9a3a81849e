import { type KeyboardEvent, type RefObject, useEffect, useLayoutEffect, useRef } from "react";

const TABBABLE =
  "a[href], button, input, select, textarea, [tabindex], audio[controls], video[controls], [contenteditable]";

/** The elements inside `within` that Tab reaches, in order. */
function tabbables(within: HTMLElement): HTMLElement[] {
  return [...within.querySelectorAll<HTMLElement>(TABBABLE)].filter(
    (element) => element.tabIndex >= 0 && !element.matches(":disabled"),
  );
}

/** Makes the page's other top-level elements inert; returns a function that undoes it. */
function makeRestInert(root: HTMLElement): () => void {
  const made = [...document.body.children].filter(
    (element) => element !== root && !element.hasAttribute("inert"),
  );
  for (const element of made) element.setAttribute("inert", "");
  return () => {
    for (const element of made) element.removeAttribute("inert");
  };
}

/** Stops the page scrolling, keeping its width where a scroll bar goes; returns the undo. */
function lockScroll(): () => void {
  const { body } = document;
  const { overflow, paddingRight } = body.style;
  const scrollBar = window.innerWidth - document.documentElement.clientWidth;
  if (scrollBar > 0) {
    body.style.paddingRight = `${parseFloat(getComputedStyle(body).paddingRight) + scrollBar}px`;
  }
  body.style.overflow = "hidden";
  return () => {
    body.style.overflow = overflow;
    body.style.paddingRight = paddingRight;
  };
}

/**
 * A modal's rules while `open`: focus moves to `paper` and Tab and Shift+Tab stay inside it; the
 * rest of the page is inert and does not scroll. On closing, focus stays in the paper while it
 * fades out, and goes back to where it was before the modal opened once the modal is gone.
 * Returns the key handler for the modal's root.
 */
export function useModal(
  open: boolean,
  root: RefObject<HTMLElement | null>,
  paper: RefObject<HTMLElement | null>,
) {
  const before = useRef<Element | null>(null);
  // Before the first paint, so that no frame shows the page reachable behind an open modal.
  useLayoutEffect(() => {
    const rootElement = root.current;
    const paperElement = paper.current;
    if (!open || !rootElement || !paperElement) return;
    before.current = document.activeElement;
    const undoInert = makeRestInert(rootElement);
    const unlockScroll = lockScroll();
    if (!paperElement.contains(document.activeElement)) paperElement.focus();
    // Undone as closing starts, not after the fade, so that a modal opened meanwhile finds the
    // page as it was.
    return () => {
      undoInert();
      unlockScroll();
    };
  }, [open, root, paper]);
  // An effect's body, not the cleanup above: the renderer puts focus back where it was after
  // cleanups of this kind.
  useLayoutEffect(() => {
    if (!open && root.current?.contains(document.activeElement)) paper.current?.focus();
  }, [open, root, paper]);
  useEffect(
    () => () => {
      const element = before.current;
      if (element instanceof HTMLElement && element.isConnected) element.focus();
    },
    [],
  );
  return (event: KeyboardEvent) => {
    const paperElement = paper.current;
    if (!open || event.key !== "Tab" || !paperElement) return;
    const inside = tabbables(paperElement);
    const index = inside.indexOf(document.activeElement as HTMLElement);
    const last = inside.length - 1;
    let next: HTMLElement | undefined;
    if (event.shiftKey) next = index <= 0 ? inside[last] : undefined;
    else next = index === -1 || index === last ? inside[0] : undefined;
    if (next || inside.length === 0) {
      event.preventDefault();
      (next ?? paperElement).focus();
    }
  };
}
