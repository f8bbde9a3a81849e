import Button from "@mui/material/Button";
import Stack from "@mui/material/Stack";
import Typography from "@mui/material/Typography";
import { useCallback, useState } from "react";
import { listOf } from "../../model/records";
import type { Suggestion, SuggestionCandidate, TaxonHierarchy } from "../../model/records";
import type { Taxon } from "../../model/taxa";
import { candidateLabel, percentText, rankLevelLabel } from "./labels";
import type { SummaryRank } from "./labels";
import { RankTabs } from "./RankTabs";

const HIERARCHY_TABS: readonly (readonly [SummaryRank, string])[] = [
  ["family", "科级"],
  ["genus", "属级"],
  ["species", "种级"],
];

/** The rank a suggestion opens on: the hierarchy's advice, or species when it has none. */
export function initialShownRank(suggestion: Suggestion | null | undefined): string {
  const rank = suggestion?.hierarchy?.rank;
  return rank && rank !== "unknown" ? rank : "species";
}

export interface SuggestionPanelProps {
  suggestion: Suggestion | null | undefined;
  taxa?: readonly Taxon[];
  onChoose: (taxonId: string | null) => void;
}

/** A classifier's suggestion for the selected region; it sets nothing until a choice. */
export function SuggestionPanel({ suggestion, taxa = [], onChoose }: SuggestionPanelProps) {
  const [shown, setShown] = useState(() => ({
    suggestion,
    rank: initialShownRank(suggestion),
  }));
  // Another suggestion (another region, a new classification) opens on its own rank.
  if (shown.suggestion !== suggestion) {
    setShown({ suggestion, rank: initialShownRank(suggestion) });
  }
  const shownRank = shown.suggestion === suggestion ? shown.rank : initialShownRank(suggestion);
  const showRank = useCallback((rank: string) => setShown({ suggestion, rank }), [suggestion]);
  if (!suggestion) return null;
  const hierarchy = suggestion.hierarchy ?? undefined;

  return (
    <Stack spacing={1}>
      <Typography variant="subtitle2" sx={{ fontWeight: 600 }}>
        分类建议 · 需人工确认
      </Typography>
      {hierarchy ? (
        <HierarchyChoices
          hierarchy={hierarchy}
          shownRank={shownRank}
          onRank={showRank}
          taxa={taxa}
          onChoose={onChoose}
        />
      ) : (
        listOf(suggestion.candidates).map((candidate, index) => (
          <CandidateButton
            key={`${candidate.taxon_id}-${index}`}
            label={candidateLabel(candidate, taxa)}
            caption={rankLevelLabel(candidate.rank) ?? "类别"}
            filled={false}
            onClick={() => onChoose(candidate.taxon_id)}
          />
        ))
      )}
      <Button variant="text" sx={{ alignSelf: "flex-start" }} onClick={() => onChoose(null)}>
        保持未知
      </Button>
    </Stack>
  );
}

function HierarchyChoices({
  hierarchy,
  shownRank,
  onRank,
  taxa,
  onChoose,
}: {
  hierarchy: TaxonHierarchy;
  shownRank: string;
  onRank: (rank: string) => void;
  taxa: readonly Taxon[];
  onChoose: (taxonId: string | null) => void;
}) {
  const advice =
    hierarchy.rank === "unknown"
      ? "暂不能确定类别"
      : `建议保留到${rankLevelLabel(hierarchy.rank) ?? "当前层级"}`;
  const candidates = listOf(
    hierarchy.candidates?.[shownRank] as readonly SuggestionCandidate[] | undefined,
  );
  const tabShown = HIERARCHY_TABS.some(([rank]) => rank === shownRank);
  return (
    <>
      <Typography variant="body2" color="textSecondary">
        {advice} · 模型评分不代表正确率
      </Typography>
      <RankTabs
        tabs={HIERARCHY_TABS}
        value={tabShown ? shownRank : false}
        onChange={onRank}
        label="分类层级候选"
      />
      <Stack
        spacing={0.75}
        role="tabpanel"
        aria-label={`${rankLevelLabel(shownRank) ?? shownRank}候选`}
      >
        {candidates.length === 0 ? (
          <Typography variant="body2" color="textSecondary">
            暂无受支持候选，保持未知
          </Typography>
        ) : (
          candidates.map((candidate, index) => (
            <CandidateButton
              key={`${candidate.taxon_id}-${index}`}
              label={candidateLabel(candidate, taxa)}
              caption={typeof candidate.score === "number" ? percentText(candidate.score) : ""}
              filled={candidate.taxon_id === hierarchy.taxon_id}
              onClick={() => onChoose(candidate.taxon_id)}
            />
          ))
        )}
      </Stack>
    </>
  );
}

function CandidateButton({
  label,
  caption,
  filled,
  onClick,
}: {
  label: string;
  caption: string;
  filled: boolean;
  onClick: () => void;
}) {
  return (
    <Button
      fullWidth
      variant={filled ? "contained" : "outlined"}
      onClick={onClick}
      sx={{ justifyContent: "space-between", textAlign: "left", gap: 1 }}
    >
      <span>{label}</span>
      <Typography component="span" variant="caption">
        {caption}
      </Typography>
    </Button>
  );
}
