import Paper from "@mui/material/Paper";
import Typography from "@mui/material/Typography";
import type { Theme } from "@mui/material/styles";
import { memo, useMemo, useState } from "react";
import type { RegionList } from "../../model/records";
import { taxonLabel } from "../../model/taxa";
import type { Taxon } from "../../model/taxa";
import { percentText, SUMMARY_RANK_LABELS } from "./labels";
import type { SummaryRank } from "./labels";
import { RankTabs } from "./RankTabs";
import { buildTaxonIndex, createSummaryGrouping, meanScore, summaryRowKey } from "./summary";

export interface ObjectSummaryProps {
  items: RegionList;
  taxa: readonly Taxon[];
  onSelect: (regionId: string) => void;
}

const TABS_SX = { mb: 1 };

/**
 * The rows' styles, set once on the list: rows of plain elements cost no style work of their
 * own when they are drawn (500 rows at an image's opening).
 */
const SUMMARY_SX = {
  p: 2.5,
  border: "1px solid #dde5e5",
  "& .summary-row": {
    display: "block",
    width: "100%",
    textAlign: "left",
    background: "transparent",
    border: 0,
    borderBottom: "1px solid #edf0ee",
    py: "10px",
    px: 0,
    font: "inherit",
    color: "inherit",
    cursor: "pointer",
    "&:focus-visible": { outline: "2px solid #006c75" },
  },
  "& .summary-row-line": { display: "flex", justifyContent: "space-between", gap: 2 },
  "& .summary-row-count": { fontWeight: 600, whiteSpace: "nowrap" },
  "& .summary-row-caption": (theme: Theme) => ({
    margin: 0,
    ...theme.typography.caption,
    color: theme.palette.text.secondary,
  }),
} as const;

/** The image's regions counted per taxon at a chosen rank. */
export const ObjectSummary = memo(function ObjectSummary({
  items,
  taxa,
  onSelect,
}: ObjectSummaryProps) {
  const [summaryRank, setSummaryRank] = useState<SummaryRank>("species");
  const index = useMemo(() => buildTaxonIndex(taxa), [taxa]);
  // Kept while the catalogue and the rank stay: a commit places only the regions it made anew.
  const grouping = useMemo(() => createSummaryGrouping(index, summaryRank), [index, summaryRank]);
  const rows = useMemo(() => grouping(items), [grouping, items]);

  return (
    <Paper sx={SUMMARY_SX}>
      <Typography variant="h6" sx={{ fontWeight: 600 }}>
        图中对象
      </Typography>
      <RankTabs
        tabs={SUMMARY_RANK_LABELS}
        value={summaryRank}
        onChange={setSummaryRank}
        label="对象分类层级"
        sx={TABS_SX}
      />
      {items.length === 0 ? (
        <Typography color="textSecondary" sx={{ py: 2 }}>
          暂无对象
        </Typography>
      ) : (
        <>
          {rows.map((row) => {
            const mean = meanScore(row.scores);
            return (
              <SummaryRow
                key={summaryRowKey(row.id, row.candidateOnly)}
                label={taxonLabel(row.id === null ? undefined : index.get(row.id))}
                candidateOnly={row.candidateOnly}
                count={row.count}
                caption={mean === undefined ? "暂无该层级评分" : `模型评分 ${percentText(mean)}`}
                first={row.first}
                onSelect={onSelect}
              />
            );
          })}
          <Typography variant="caption" color="textSecondary" component="p" sx={{ mt: 1 }}>
            评分为该层级候选的模型分数，不是实测准确率；“个”仅表示图中框数。
          </Typography>
        </>
      )}
    </Paper>
  );
});

interface SummaryRowProps {
  label: string;
  candidateOnly: boolean;
  count: number;
  caption: string;
  /** The region the row selects. */
  first: string;
  onSelect: (regionId: string) => void;
}

/** One row; a commit that leaves its texts as they were (a moved box) does not draw it again. */
const SummaryRow = memo(function SummaryRow(props: SummaryRowProps) {
  return (
    <button type="button" className="summary-row" onClick={() => props.onSelect(props.first)}>
      <div className="summary-row-line">
        <span>
          {props.label}
          {props.candidateOnly ? " · 候选" : ""}
        </span>
        <span className="summary-row-count">{props.count} 个</span>
      </div>
      <span className="summary-row-caption">{props.caption}</span>
    </button>
  );
});
