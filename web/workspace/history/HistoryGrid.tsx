import { useWindowVirtualizer } from "@tanstack/react-virtual";
import { cloneElement, memo, useLayoutEffect, useMemo, useRef } from "react";
import type { ReactElement } from "react";
import { keepingRows, useFocusedItem, usePageListFrame } from "../../windowed/pageList";

/**
 * Height of a row before it has been measured: a card with its model chip and date, the usual
 * card of an image that has been recognised.
 */
const ROW_ESTIMATE = 220;

/** Where the grid stands: its top on the page, and the columns and row gap its style gives it. */
interface GridFrame {
  top: number;
  columns: number;
  gap: number;
}

function readFrame(grid: HTMLElement): GridFrame {
  const style = getComputedStyle(grid);
  // A laid-out grid reports its columns as one width each, however its style names them.
  const columns = style.gridTemplateColumns.split(" ").filter(Boolean).length;
  return {
    top: grid.getBoundingClientRect().top + window.scrollY,
    columns: Math.max(columns, 1),
    gap: parseFloat(style.rowGap) || 0,
  };
}

const sameFrame = (one: GridFrame | null, other: GridFrame) =>
  one?.top === other.top && one.columns === other.columns && one.gap === other.gap;

export interface HistoryGridProps {
  /** How many cards the grid holds. */
  count: number;
  /** Makes the card at an index, when its row comes near the view. */
  renderCard: (index: number) => ReactElement<Record<string, unknown>>;
}

/**
 * The cards scrolled with the page: the stylesheet's grid lays them out, and only the rows of
 * cards near the view are made, so the page costs what it shows however many cards it holds.
 * The first and last rows stay made too, so that Tab from above the grid reaches the first card
 * and Shift+Tab from below it the last, as in a list of every card. The card that holds focus
 * stays made with the rows beside it, wherever the page is scrolled, so that Tab and Shift+Tab go
 * on from it to its neighbours; focus moved onto a card scrolls it into view, upon which the rows
 * around it are made.
 */
export const HistoryGrid = memo(function HistoryGrid({ count, renderCard }: HistoryGridProps) {
  const gridRef = useRef<HTMLDivElement>(null);
  const frame = usePageListFrame(gridRef, readFrame, sameFrame);
  const { focused, onFocus, onBlur } = useFocusedItem("card");
  const columns = frame?.columns ?? 1;
  const gap = frame?.gap ?? 0;
  const listTop = frame?.top ?? 0;
  const rows = Math.ceil(count / columns);
  const focusedRow = focused < 0 ? -1 : Math.floor(focused / columns);
  const rangeExtractor = useMemo(
    // With no card focused (-1) these are the ends alone: the rows out of range are dropped.
    () => keepingRows([0, rows - 1, focusedRow - 1, focusedRow, focusedRow + 1]),
    [rows, focusedRow],
  );
  // Shown again, the grid reads where the page stands before the virtualizer's own effects run,
  // which would scroll the page back to where it stood when the grid was hidden: like the other
  // pages, this one is shown at the scroll position the page has.
  const forget = useRef<() => void>(undefined);
  useLayoutEffect(() => forget.current?.(), []);
  const virtualizer = useWindowVirtualizer({
    count: rows,
    estimateSize: () => ROW_ESTIMATE,
    overscan: 3,
    scrollMargin: listTop,
    gap,
    rangeExtractor,
    // The window's size before the virtualizer has read it: the first render makes the first
    // rows already, also where the grid is built hidden and reads nothing until shown.
    initialRect: { width: window.innerWidth, height: window.innerHeight },
  });
  useLayoutEffect(() => {
    forget.current = () => {
      virtualizer.scrollOffset = null;
    };
  }, [virtualizer]);
  // Until the grid's columns are known (one render, not painted) its rows are not measured.
  const measure = frame ? virtualizer.measureElement : undefined;

  const cards: ReactElement[] = [];
  // Where the grid's rows have reached on the page. The first row stands at the grid's top; each
  // row after it at its start, after a spacer holding the room of the rows between that are not
  // made. Rows the virtualizer holds above their place (while the page is overscrolled) then
  // stand where it holds them, as far as the first row leaves room.
  let end = listTop - gap;
  for (const item of virtualizer.getVirtualItems()) {
    if (item.start - end > gap) {
      cards.push(
        <div
          key={`space:${item.index}`}
          aria-hidden="true"
          style={{ gridColumn: "1 / -1", height: Math.max(item.start - end - 2 * gap, 0) }}
        />,
      );
    }
    end = Math.max(item.start, end + gap) + item.size;
    // The first card of a row stands as high as its row: the row's measure.
    const first = item.index * columns;
    for (let index = first; index < Math.min(first + columns, count); index += 1) {
      const row = index === first ? { "data-index": item.index, ref: measure } : {};
      cards.push(cloneElement(renderCard(index), { "data-card": index, ...row }));
    }
  }
  return (
    <div ref={gridRef} className="history-grid" onFocus={onFocus} onBlur={onBlur}>
      {cards}
    </div>
  );
});
