import { styled } from "@mui/material/styles";
import { taxonLabel } from "../model/taxa";
import { catalogueRankLabel, type CatalogueNode } from "./catalogueTree";

/**
 * The tree with the styles of its entries. An opened catalogue shows thousands of entries, so
 * they are plain elements with class names styled once here, not a styled component each.
 */
export const TreeRoot = styled("div")(({ theme }) => ({
  padding: "0 8px 16px",
  [theme.breakpoints.up("md")]: { padding: "0 20px 16px" },
  "& .entry-row": {
    display: "flex",
    alignItems: "center",
    flexWrap: "wrap",
    gap: 8,
    minHeight: 64,
    padding: "8px 16px 8px 8px",
    borderBottom: "1px solid #edf0ee",
    // Rows out of view are neither laid out nor painted until they scroll near.
    contentVisibility: "auto",
    containIntrinsicSize: "auto 64px",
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

export interface TreeEntryProps {
  node: CatalogueNode;
  expandedIds: ReadonlySet<string>;
  onToggle: (taxonId: string) => void;
}

/** Keys for a list of nodes; a taxon listed twice by the service gets a numbered key. */
export function nodeKeys(nodes: readonly CatalogueNode[]): string[] {
  const seen = new Map<string, number>();
  return nodes.map((node) => {
    const id = node.taxon.taxon_id;
    const count = seen.get(id) ?? 0;
    seen.set(id, count + 1);
    return count === 0 ? id : `${id}#${count}`;
  });
}

/** One entry of the catalogue tree and, while it is open, the entries below it. */
export function TreeEntry({ node, expandedIds, onToggle }: TreeEntryProps) {
  const { taxon, children, models } = node;
  const label = taxonLabel(taxon);
  const rankLabel = catalogueRankLabel(taxon.rank);
  const hasChildren = children.length > 0;
  const expanded = hasChildren && expandedIds.has(taxon.taxon_id);
  const keys = expanded ? nodeKeys(children) : [];
  return (
    <div
      role="treeitem"
      aria-label={`${rankLabel} ${label}`}
      aria-expanded={hasChildren ? expanded : undefined}
    >
      <div className="entry-row">
        {hasChildren ? (
          <button
            type="button"
            className="entry-toggle"
            aria-label={`${expanded ? "收起" : "展开"} ${label}`}
            onClick={() => onToggle(taxon.taxon_id)}
          >
            <Chevron open={expanded} />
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
      {expanded && (
        <div role="group" className="entry-group">
          {children.map((child, index) => (
            <TreeEntry
              key={keys[index]}
              node={child}
              expandedIds={expandedIds}
              onToggle={onToggle}
            />
          ))}
        </div>
      )}
    </div>
  );
}
