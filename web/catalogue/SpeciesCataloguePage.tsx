import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import CircularProgress from "@mui/material/CircularProgress";
import Typography from "@mui/material/Typography";
import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from "react";
import { apiRequest } from "../service/apiRequest";
import { CatalogueTreePanel } from "./CatalogueTreePanel";
import {
  catalogueTree,
  collectExpandableIds,
  filteredTree,
  type FilteredTree,
} from "./catalogueTree";
import { fetchCatalogue, type CatalogueData } from "./loadCatalogue";
import { ModelCards } from "./ModelCards";

const FOOTER_TEXT =
  "数量按模型可直接输出的分类统计，不代表实测准确率。补全关系的上级节点不计入模型支持数量。分类关系库：";

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The user's toggles, valid only for the filtered tree they were made on. */
interface Toggles {
  source: FilteredTree;
  ids: ReadonlySet<string>;
}

/** The "支持物种" page; mounted only while its page is chosen, so every visit loads afresh. */
export function SpeciesCataloguePage() {
  const [catalogueData, setCatalogueData] = useState<CatalogueData | null>(null);
  const [catalogueError, setCatalogueError] = useState("");
  const [catalogueLoading, setCatalogueLoading] = useState(true);
  const [searchText, setSearchText] = useState("");
  const [modelFilter, setModelFilter] = useState("all");
  const [toggles, setToggles] = useState<Toggles | null>(null);
  const mounted = useRef(false);

  // Sends both requests; what they answer after the page was left changes nothing.
  const startLoad = useCallback(() => {
    fetchCatalogue(apiRequest).then(
      (data) => {
        if (!mounted.current) return;
        setCatalogueData(data);
        setCatalogueLoading(false);
      },
      (error: unknown) => {
        if (!mounted.current) return;
        setCatalogueError(messageOf(error));
        setCatalogueLoading(false);
      },
    );
  }, []);

  useEffect(() => {
    mounted.current = true;
    startLoad();
    return () => {
      mounted.current = false;
    };
  }, [startLoad]);

  const loadCatalogue = () => {
    setCatalogueLoading(true);
    setCatalogueError("");
    startLoad();
  };

  const tree = useMemo(
    () => (catalogueData ? catalogueTree(catalogueData.taxa, catalogueData.health) : null),
    [catalogueData],
  );
  // The field shows every keystroke at once; a large tree follows as soon as it is rendered.
  const treeSearchText = useDeferredValue(searchText);
  const filtered = useMemo(
    () => (tree ? filteredTree(tree, treeSearchText, modelFilter) : null),
    [tree, treeSearchText, modelFilter],
  );
  // A new filtered tree (new data, search text or filter) starts from this set again.
  const startExpanded = useMemo<ReadonlySet<string>>(
    () => new Set(filtered?.searching ? collectExpandableIds(filtered.roots) : []),
    [filtered],
  );
  const expandedIds = toggles && toggles.source === filtered ? toggles.ids : startExpanded;

  const toggleNode = (taxonId: string) => {
    if (!filtered) return;
    const ids = new Set(expandedIds);
    if (ids.has(taxonId)) ids.delete(taxonId);
    else ids.add(taxonId);
    setToggles({ source: filtered, ids });
  };

  const toggleAll = () => {
    if (!filtered) return;
    const ids = expandedIds.size > 0 ? [] : collectExpandableIds(filtered.roots);
    setToggles({ source: filtered, ids: new Set(ids) });
  };

  return (
    <Box sx={{ maxWidth: 1360, mx: "auto", p: { xs: 2, md: 4 } }}>
      <Typography variant="h4" component="h1" sx={{ fontWeight: 750, mb: 3 }}>
        支持物种
      </Typography>
      {catalogueError && (
        <Alert
          severity="error"
          sx={{ mb: 2 }}
          action={
            <Button color="inherit" size="small" onClick={loadCatalogue}>
              重试
            </Button>
          }
        >
          {catalogueError}
        </Alert>
      )}
      {catalogueLoading ? (
        <Box
          sx={{ minHeight: 240, display: "flex", alignItems: "center", justifyContent: "center" }}
        >
          <CircularProgress />
        </Box>
      ) : (
        tree &&
        filtered &&
        catalogueData && (
          <>
            <ModelCards models={tree.models} counts={tree.counts} />
            <CatalogueTreePanel
              models={tree.models}
              filtered={filtered}
              searchText={searchText}
              modelFilter={modelFilter}
              expandedIds={expandedIds}
              onSearchText={setSearchText}
              onModelFilter={setModelFilter}
              onToggle={toggleNode}
              onToggleAll={toggleAll}
            />
            <Typography variant="caption" color="textSecondary" component="p" sx={{ mt: 2 }}>
              {FOOTER_TEXT + (catalogueData.health.taxonomy_version ?? "") + "。"}
            </Typography>
          </>
        )
      )}
    </Box>
  );
}
