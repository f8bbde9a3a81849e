import Box from "@mui/material/Box";
import Paper from "@mui/material/Paper";
import Stack from "@mui/material/Stack";
import Typography from "@mui/material/Typography";
import { memo } from "react";
import type { ModelInfo } from "../model/records";
import { CATALOGUE_RANKS, type RankCounts } from "./catalogueTree";

export const CATALOGUE_BORDER = "1px solid #dde5e5";

const NO_COUNTS: RankCounts = { family: 0, genus: 0, species: 0 };

export interface ModelCardsProps {
  models: readonly ModelInfo[];
  counts: ReadonlyMap<string, RankCounts>;
}

/**
 * One card per recognition model with the number of families, genera and species it names.
 * Rendered again only for a new catalogue, not with every entry opened or closed below it.
 */
export const ModelCards = memo(function ModelCards({ models, counts }: ModelCardsProps) {
  return (
    <Box
      sx={{
        display: "grid",
        gridTemplateColumns: { xs: "minmax(0, 1fr)", md: "repeat(2, minmax(0, 1fr))" },
        gap: 2,
        mb: 3,
      }}
    >
      {models.map((model) => {
        const modelCounts = counts.get(model.id) ?? NO_COUNTS;
        return (
          <Paper
            key={model.id}
            elevation={0}
            sx={{ p: 2.5, border: CATALOGUE_BORDER }}
            aria-label={model.id}
            component="section"
          >
            <Stack direction="row" sx={{ justifyContent: "space-between", alignItems: "center" }}>
              <Typography variant="h6" component="h2" sx={{ fontWeight: 650 }}>
                {model.id}
              </Typography>
              <Typography variant="caption" color={model.available ? "primary" : "textSecondary"}>
                {model.available ? "可用" : "暂不可用"}
              </Typography>
            </Stack>
            <Typography variant="body2" color="textSecondary" sx={{ mt: 1, minHeight: 40 }}>
              {model.description}
            </Typography>
            <Stack direction="row" sx={{ mt: 2, gap: 4 }}>
              {CATALOGUE_RANKS.map((rank) => (
                <Stack key={rank.key} direction="row" sx={{ gap: 1, alignItems: "baseline" }}>
                  <Typography sx={{ fontSize: 24, fontWeight: 650, lineHeight: 1.3 }}>
                    {modelCounts[rank.key]}
                  </Typography>
                  <Typography variant="body2" color="textSecondary">
                    {rank.label}
                  </Typography>
                </Stack>
              ))}
            </Stack>
          </Paper>
        );
      })}
    </Box>
  );
});
