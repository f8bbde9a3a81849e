import { styled } from "@mui/material/styles";
import { useWindowVirtualizer } from "@tanstack/react-virtual";
import { memo, useCallback, useMemo, useRef } from "react";
import { taxonLabel } from "../model/taxa";
import { keepingRows, useFocusedItem, usePageListFrame } from "../windowed/pageList";
import { catalogueRankLabel, type TreeRow, type VisibleRows } from "./catalogueTree";

/**
 * The tree with the styles of its entries: plain elements with class names styled once here,
 * not a styled component each.
 */
export const TreeRoot = styled("div")(({ theme }) => ({
  padding: "0 8px 16px",
  [theme.breakpoints.up("md")]: { padding: "0 20px 16px" },
  "& .entry-row": {
    boxSizing: "border-box",
    display: "flex",
    alignItems: "center",
    flexWrap: "wrap",
    gap: 8,
    minHeight: 64,
    padding: "8px 16px 8px 8px",
    borderBottom: "1px solid #edf0ee",
    [theme.breakpoints.up("md")]: { flexWrap: "nowrap" },
  },
  "& .entry-toggle": {
    width: 30,
    height: 30,
    flexShrink: 0,
    display: "inline-flex",
    alignItems: "center",
    justifyContent: "center",
    padding: 0,
    border: 0,
    borderRadius: "50%",
    background: "transparent",
    color: theme.palette.action.active,
    cursor: "pointer",
    "&:hover": { backgroundColor: theme.palette.action.hover },
    "&:focus-visible": { outline: `2px solid ${theme.palette.primary.main}` },
  },
  "& .entry-space": { width: 30, flexShrink: 0 },
  "& .entry-rank": {
    ...theme.typography.caption,
    color: theme.palette.text.secondary,
    width: 20,
    flexShrink: 0,
  },
  "& .entry-label": {
    ...theme.typography.body2,
    fontWeight: 500,
    flex: "1 1 0",
    minWidth: 150,
    wordBreak: "break-all",
  },
  "& .entry-label.family": { fontWeight: 650 },
  "& .entry-models": {
    ...theme.typography.caption,
    display: "flex",
    flexWrap: "wrap",
    columnGap: 12,
    paddingLeft: 56,
    [theme.breakpoints.up("md")]: { paddingLeft: 0 },
  },
  "& .entry-model": { color: theme.palette.primary.main, whiteSpace: "nowrap" },
  "& .entry-relation": { color: theme.palette.text.secondary },
  "& .entry-group": {
    marginLeft: 12,
    paddingLeft: 8,
    borderLeft: "1px solid #cbdad4",
    [theme.breakpoints.up("md")]: { marginLeft: 24 },
  },
}));

/** A chevron pointing down (open) or right (closed). */
function Chevron({ open }: { open: boolean }) {
  return (
    <svg width="20" height="20" viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <path
        d={open ? "M7 10l5 5 5-5" : "M10 7l5 5-5 5"}
        fill="none"
        stroke="currentColor"
        strokeWidth="2"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}

export interface TreeRowsProps {
  rows: VisibleRows;
  onToggle: (taxonId: string) => void;
}

/**
 * Height of a row before it has been measured: one line at the row's minimum height, which holds
 * its padding and line. A row measured otherwise moves the rows after it, so the usual height is
 * the estimate.
 */
const ROW_ESTIMATE = 64;

/** Where the list stands: its top on the page and its width, which the rows take. */
interface ListFrame {
  top: number;
  width: number;
}

function readFrame(list: HTMLElement): ListFrame {
  return { top: list.getBoundingClientRect().top + window.scrollY, width: list.clientWidth };
}

const sameFrame = (one: ListFrame | null, other: ListFrame) =>
  one?.top === other.top && one.width === other.width;

const hasToggle = (rows: VisibleRows, index: number) => rows.row(index).node.children.length > 0;

/** The first row from `from` on, going by `step`, that holds a toggle; past the end if none does. */
function toggleFrom(rows: VisibleRows, from: number, step: 1 | -1): number {
  let index = from;
  while (index >= 0 && index < rows.length && !hasToggle(rows, index)) index += step;
  return index;
}

/**
 * The rows kept made wherever the page is scrolled: the first and last toggles, which Tab reaches
 * from before the list and Shift+Tab from after it, and the row that holds focus with the toggles
 * before and after it, which they go on to from there. Between the toggles stand only entries
 * without children, which take no focus.
 */
function keptRows(rows: VisibleRows, focused: number): number[] {
  const ends = [toggleFrom(rows, 0, 1), toggleFrom(rows, rows.length - 1, -1)];
  if (focused < 0 || focused >= rows.length) return ends;
  return [...ends, toggleFrom(rows, focused - 1, -1), focused, toggleFrom(rows, focused + 1, 1)];
}

/**
 * The shown entries as a windowed list scrolled with the page: only the rows near the view are
 * made, so opening every entry of a catalogue of tens of thousands stays one frame's work. The
 * rows form a flat tree for assistive technology: each tells its level, its place among its
 * siblings and whether it is open. The first and last toggles and the row that holds focus, with
 * the toggles before and after it, stay made wherever the page is scrolled, so that Tab and
 * Shift+Tab reach the list at its ends and go on from the focused row as in a list of every row;
 * the rows follow the list's width also when only the width changes (the window or the sidebar
 * narrowed).
 *
 * The list itself is not positioned: each row is taken out of the flow at the list's top and
 * moved down to its place, so rows are laid out against the page. A positioned list would be
 * laid out afresh with every row that comes and goes while scrolling, and an engine that paints
 * without compositing then paints every row in view again, not only the part scrolled in.
 */
export function TreeRows({ rows, onToggle }: TreeRowsProps) {
  const listRef = useRef<HTMLDivElement>(null);
  const frame = usePageListFrame(listRef, readFrame, sameFrame);
  const { focused, onFocus, onBlur } = useFocusedItem("index");
  const rangeExtractor = useMemo(() => keepingRows(keptRows(rows, focused)), [rows, focused]);
  const listTop = frame?.top ?? 0;
  // The same function while the rows stay: a new one makes the list measure every row afresh.
  const keyOf = useCallback((index: number) => rows.key(index), [rows]);
  const virtualizer = useWindowVirtualizer({
    count: rows.length,
    estimateSize: () => ROW_ESTIMATE,
    // A generous margin: a small catalogue renders whole, and fast scrolling meets rows already made.
    overscan: 20,
    scrollMargin: listTop,
    getItemKey: keyOf,
    rangeExtractor,
  });
  return (
    <div
      ref={listRef}
      style={{ height: virtualizer.getTotalSize() }}
      onFocus={onFocus}
      onBlur={onBlur}
    >
      {/* Rows are made once the list's width is known, so that none is measured at another. */}
      {frame &&
        virtualizer
          .getVirtualItems()
          .map((item) => (
            <TreeRowView
              key={item.key}
              row={rows.row(item.index)}
              index={item.index}
              top={item.start - listTop}
              width={frame.width}
              measure={virtualizer.measureElement}
              onToggle={onToggle}
            />
          ))}
    </div>
  );
}

interface TreeRowViewProps {
  row: TreeRow;
  index: number;
  top: number;
  width: number;
  measure: (element: HTMLElement | null) => void;
  onToggle: (taxonId: string) => void;
}

/**
 * One entry: indented by its level, with the line of each enclosing group on its left. Rows that
 * stay in view while the list scrolls are not rendered again.
 */
const TreeRowView = memo(function TreeRowView({
  row,
  index,
  top,
  width,
  measure,
  onToggle,
}: TreeRowViewProps) {
  const { taxon, children, models } = row.node;
  const label = taxonLabel(taxon);
  const rankLabel = catalogueRankLabel(taxon.rank);
  const hasChildren = children.length > 0;
  let content = (
    <div className="entry-row">
      {hasChildren ? (
        <button
          type="button"
          className="entry-toggle"
          aria-label={`${row.expanded ? "收起" : "展开"} ${label}`}
          onClick={() => onToggle(taxon.taxon_id)}
        >
          <Chevron open={row.expanded} />
        </button>
      ) : (
        <span className="entry-space" />
      )}
      <span className="entry-rank">{rankLabel}</span>
      <span className={taxon.rank === "family" ? "entry-label family" : "entry-label"}>
        {label}
      </span>
      <span className="entry-models">
        {models.length > 0 ? (
          models.map((id) => (
            <span key={id} className="entry-model">
              {id}
            </span>
          ))
        ) : (
          <span className="entry-relation">关系节点 · 未直接支持</span>
        )}
      </span>
    </div>
  );
  for (let level = 1; level < row.level; level += 1) {
    content = <div className="entry-group">{content}</div>;
  }
  return (
    <div
      ref={measure}
      data-index={index}
      role="treeitem"
      aria-label={`${rankLabel} ${label}`}
      aria-level={row.level}
      aria-posinset={row.position}
      aria-setsize={row.siblings}
      aria-expanded={hasChildren ? row.expanded : undefined}
      style={{ position: "absolute", width, transform: `translateY(${top}px)` }}
    >
      {content}
    </div>
  );
});
