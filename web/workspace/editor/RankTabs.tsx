import type { SxProps, Theme } from "@mui/material/styles";
import Tab from "@mui/material/Tab";
import Tabs from "@mui/material/Tabs";
import { memo, type ReactNode } from "react";

export interface RankTabsProps<Rank extends string> {
  tabs: readonly (readonly [Rank, string])[];
  /** False when the shown rank has no tab. */
  value: Rank | false;
  onChange: (rank: Rank) => void;
  label: string;
  sx?: SxProps<Theme>;
}

/**
 * Full-width tabs of taxonomic ranks. The tabs measure their indicator after every drawing, which
 * lays out the whole page, so they are drawn again only when their own values change (not at
 * every commit of the regions around them); `onChange` and `sx` must therefore stay the same.
 */
export const RankTabs = memo(function RankTabs({
  tabs,
  value,
  onChange,
  label,
  sx,
}: RankTabsProps<string>) {
  return (
    <Tabs
      value={value}
      onChange={(_event, rank: string) => onChange(rank)}
      variant="fullWidth"
      aria-label={label}
      sx={sx}
    >
      {tabs.map(([rank, text]) => (
        <Tab key={rank} value={rank} label={text} />
      ))}
    </Tabs>
  );
}) as <Rank extends string>(props: RankTabsProps<Rank>) => ReactNode;
