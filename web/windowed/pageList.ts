import { defaultRangeExtractor } from "@tanstack/react-virtual";
import type { Range } from "@tanstack/react-virtual";
import { useCallback, useLayoutEffect, useState } from "react";
import type { FocusEvent, RefObject } from "react";

/**
 * What a windowed list scrolled with the page reads of itself to lay out its rows (its place on
 * the page, its width, its columns), null until first read. What sets it (the content above the
 * list, the window's and the sidebar's width, the scroll bar coming or going) shows in the list's
 * place or size without rendering the list again: read after every render and at every change
 * of the list's size, settled once it no longer changes. `read` and `same` are module functions.
 */
export function usePageListFrame<Frame extends object>(
  ref: RefObject<HTMLElement | null>,
  read: (list: HTMLElement) => Frame,
  same: (one: Frame | null, other: Frame) => boolean,
): Frame | null {
  const [frame, setFrame] = useState<Frame | null>(null);
  const follow = useCallback(() => {
    const list = ref.current;
    if (!list) return;
    const next = read(list);
    setFrame((frame) => (same(frame, next) ? frame : next));
  }, [ref, read, same]);
  useLayoutEffect(follow);
  useLayoutEffect(() => {
    const list = ref.current;
    if (!list || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(follow);
    observer.observe(list);
    return () => observer.disconnect();
  }, [ref, follow]);
  return frame;
}

/**
 * The index of the list's item that holds focus, as its element names it in `data-<name>`, -1
 * while none does; with the handlers on the list's element that follow it.
 */
export function useFocusedItem(name: string) {
  const [focused, setFocused] = useState(-1);
  const onFocus = (event: FocusEvent<HTMLElement>) => {
    const item = (event.target as Element).closest<HTMLElement>(`[data-${name}]`);
    setFocused(item ? Number(item.dataset[name]) : -1);
  };
  const onBlur = (event: FocusEvent<HTMLElement>) => {
    if (!event.currentTarget.contains(event.relatedTarget)) setFocused(-1);
  };
  return { focused, onFocus, onBlur };
}

/**
 * A range extractor that makes the rows near the view and the rows `kept` wherever the page is
 * scrolled: the rows that Tab and Shift+Tab reach from before and after the list and the row that
 * holds focus with those they go on to from it, which a list that dropped them would send past
 * them, to the rows near the view or back to the top of the page.
 */
export function keepingRows(kept: readonly number[]) {
  return (range: Range) => {
    const rows = defaultRangeExtractor(range);
    for (const row of kept) {
      if (row >= 0 && row < range.count && !rows.includes(row)) rows.push(row);
    }
    return rows.sort((a, b) => a - b);
  };
}
