import Button from "@mui/material/Button";
import InputAdornment from "@mui/material/InputAdornment";
import MenuItem from "@mui/material/MenuItem";
import Paper from "@mui/material/Paper";
import Stack from "@mui/material/Stack";
import TextField from "@mui/material/TextField";
import Typography from "@mui/material/Typography";
import SearchIcon from "@mui/icons-material/Search";
import type { ModelInfo } from "../model/records";
import { memo, useMemo } from "react";
import { visibleRows, type FilteredTree } from "./catalogueTree";
import { CATALOGUE_BORDER } from "./ModelCards";
import { TreeRoot, TreeRows } from "./TreeEntry";

export interface CatalogueTreePanelProps {
  models: readonly ModelInfo[];
  filtered: FilteredTree;
  searchText: string;
  modelFilter: string;
  expandedIds: ReadonlySet<string>;
  onSearchText: (text: string) => void;
  onModelFilter: (modelId: string) => void;
  onToggle: (taxonId: string) => void;
  onToggleAll: () => void;
}

/** The search and filter row, the info row and the family → genus → species tree. */
export function CatalogueTreePanel(props: CatalogueTreePanelProps) {
  const { models, filtered, searchText, modelFilter, expandedIds } = props;
  const rows = useMemo(() => visibleRows(filtered.roots, expandedIds), [filtered, expandedIds]);
  return (
    <Paper elevation={0} sx={{ border: CATALOGUE_BORDER, overflow: "hidden" }}>
      <SearchRow
        models={models}
        searchText={searchText}
        modelFilter={modelFilter}
        onSearchText={props.onSearchText}
        onModelFilter={props.onModelFilter}
      />
      <Stack
        direction="row"
        sx={{ px: 2.5, py: 1.5, justifyContent: "space-between", alignItems: "center" }}
      >
        <Typography variant="body2" color="textSecondary">
          {"科 → 属 → 种"}
          {filtered.searching && ` · 命中 ${filtered.hits} 个分类`}
        </Typography>
        <Button size="small" onClick={props.onToggleAll}>
          {expandedIds.size > 0 ? "全部收起" : "全部展开"}
        </Button>
      </Stack>
      <TreeRoot role="tree" aria-label="支持分类关系图">
        {rows.length > 0 ? (
          <TreeRows rows={rows} onToggle={props.onToggle} />
        ) : (
          <Typography color="textSecondary" sx={{ textAlign: "center", p: 4 }}>
            未找到匹配的分类
          </Typography>
        )}
      </TreeRoot>
    </Paper>
  );
}

interface SearchRowProps {
  models: readonly ModelInfo[];
  searchText: string;
  modelFilter: string;
  onSearchText: (text: string) => void;
  onModelFilter: (modelId: string) => void;
}

/**
 * The search field and the model filter; rendered again only when what they show changes, not
 * with every entry opened or closed in the tree.
 */
const SearchRow = memo(function SearchRow(props: SearchRowProps) {
  const { models, searchText, modelFilter, onSearchText, onModelFilter } = props;
  return (
    <Stack
      direction={{ xs: "column", sm: "row" }}
      sx={{ gap: 2, p: 2.5, borderBottom: CATALOGUE_BORDER }}
    >
      <TextField
        fullWidth
        label="查找科 / 属 / 种"
        placeholder="输入中文名或学名"
        value={searchText}
        onChange={(event) => onSearchText(event.target.value)}
        slotProps={{
          input: {
            startAdornment: (
              <InputAdornment position="start">
                <SearchIcon fontSize="small" />
              </InputAdornment>
            ),
          },
        }}
      />
      <TextField
        select
        label="支持模型"
        value={modelFilter}
        onChange={(event) => onModelFilter(event.target.value)}
        sx={{ minWidth: 180 }}
      >
        <MenuItem value="all">全部模型</MenuItem>
        {models.map((model) => (
          <MenuItem key={model.id} value={model.id}>
            {model.id}
          </MenuItem>
        ))}
      </TextField>
    </Stack>
  );
});
