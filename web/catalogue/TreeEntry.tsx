import IconButton from "@mui/material/IconButton";
import { styled } from "@mui/material/styles";
import ChevronRightIcon from "@mui/icons-material/ChevronRight";
import ExpandMoreIcon from "@mui/icons-material/ExpandMore";
import { taxonLabel } from "../workspace/taxa";
import { catalogueRankLabel, type CatalogueNode } from "./catalogueTree";

// Rows are styled once here rather than per instance: an opened catalogue shows thousands.
const Row = styled("div")(({ theme }) => ({
  display: "flex",
  alignItems: "center",
  flexWrap: "wrap",
  gap: 8,
  minHeight: 64,
  padding: "8px 16px 8px 8px",
  borderBottom: "1px solid #edf0ee",
  [theme.breakpoints.up("md")]: { flexWrap: "nowrap" },
}));

const ToggleSpace = styled("span")({ width: 30, flexShrink: 0 });

const RankCell = styled("span")(({ theme }) => ({
  ...theme.typography.caption,
  color: theme.palette.text.secondary,
  width: 20,
  flexShrink: 0,
}));

const Label = styled("span")(({ theme }) => ({
  ...theme.typography.body2,
  flex: "1 1 0",
  minWidth: 150,
  overflowWrap: "anywhere",
  wordBreak: "break-all",
}));

const Models = styled("span")(({ theme }) => ({
  ...theme.typography.caption,
  display: "flex",
  flexWrap: "wrap",
  columnGap: 12,
  paddingLeft: 56,
  [theme.breakpoints.up("md")]: { paddingLeft: 0 },
}));

const ModelName = styled("span")(({ theme }) => ({
  color: theme.palette.primary.main,
  whiteSpace: "nowrap",
}));

const RelationOnly = styled("span")(({ theme }) => ({ color: theme.palette.text.secondary }));

const Group = styled("div")(({ theme }) => ({
  marginLeft: 12,
  paddingLeft: 8,
  borderLeft: "1px solid #cbdad4",
  [theme.breakpoints.up("md")]: { marginLeft: 24 },
}));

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
      <Row>
        {hasChildren ? (
          <IconButton
            size="small"
            aria-label={`${expanded ? "收起" : "展开"} ${label}`}
            onClick={() => onToggle(taxon.taxon_id)}
          >
            {expanded ? <ExpandMoreIcon fontSize="small" /> : <ChevronRightIcon fontSize="small" />}
          </IconButton>
        ) : (
          <ToggleSpace />
        )}
        <RankCell>{rankLabel}</RankCell>
        <Label style={{ fontWeight: taxon.rank === "family" ? 650 : 500 }}>{label}</Label>
        <Models>
          {models.length > 0 ? (
            models.map((id) => <ModelName key={id}>{id}</ModelName>)
          ) : (
            <RelationOnly>关系节点 · 未直接支持</RelationOnly>
          )}
        </Models>
      </Row>
      {expanded && (
        <Group role="group">
          {children.map((child, index) => (
            <TreeEntry
              key={keys[index]}
              node={child}
              expandedIds={expandedIds}
              onToggle={onToggle}
            />
          ))}
        </Group>
      )}
    </div>
  );
}
