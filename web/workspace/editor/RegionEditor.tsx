import DeleteIcon from "@mui/icons-material/Delete";
import Button from "@mui/material/Button";
import MenuItem from "@mui/material/MenuItem";
import Select from "@mui/material/Select";
import Stack from "@mui/material/Stack";
import Typography from "@mui/material/Typography";
import { memo } from "react";
import type { WorkspaceController } from "../state/workspaceTypes";
import {
  COUNT_UNIT_LABELS,
  coverageLabel,
  patchSelectedRegion,
  REGION_FLAG_LABELS,
  regionFlagLabel,
} from "./labels";
import type { RegionPatch } from "./labels";
import { SuggestionPanel } from "./SuggestionPanel";
import { TaxonPicker } from "./TaxonPicker";

export type RegionEditorProps = Pick<
  WorkspaceController,
  | "selectedRegion"
  | "regions"
  | "taxa"
  | "busy"
  | "activeClassifier"
  | "detectionModel"
  | "commitRegions"
  | "setSelectedRegionId"
  | "runTask"
  | "classifySelectedRegion"
>;

/**
 * Taxon, count unit, flags and deletion of the selected region. Drawn again only when what it
 * shows changes: a zoom step or a pan frame leaves its widgets as they are.
 */
export const RegionEditor = memo(function RegionEditor({
  selectedRegion,
  regions,
  taxa,
  busy,
  activeClassifier,
  detectionModel,
  commitRegions,
  setSelectedRegionId,
  runTask,
  classifySelectedRegion,
}: RegionEditorProps) {
  if (!selectedRegion) {
    return (
      <Typography variant="body2" color="textSecondary">
        选中图中框可修改位置、大小和类别。
      </Typography>
    );
  }
  const patch = (fields: RegionPatch) =>
    commitRegions(patchSelectedRegion(regions, selectedRegion.id, fields));
  const coverageOf = (taxonId: string | null | undefined) =>
    coverageLabel(taxonId, activeClassifier, detectionModel);

  return (
    <Stack spacing={2}>
      <Button
        variant="outlined"
        disabled={busy || !activeClassifier}
        onClick={() => void runTask(classifySelectedRegion)}
      >
        获取分类建议
      </Button>
      <SuggestionPanel
        suggestion={selectedRegion.classification}
        taxa={taxa}
        onChoose={(taxonId) => patch({ taxon_id: taxonId })}
      />
      <TaxonPicker
        taxa={taxa}
        taxonId={selectedRegion.taxon_id}
        coverageOf={coverageOf}
        onChange={(taxonId) => patch({ taxon_id: taxonId })}
      />
      <CountUnitSelect
        unit={selectedRegion.count_unit}
        onChange={(unit) => patch({ count_unit: unit })}
      />
      <RegionFlagsSelect
        flags={selectedRegion.flags ?? []}
        onChange={(flags) => patch({ flags })}
      />
      <Button
        variant="text"
        color="error"
        startIcon={<DeleteIcon />}
        onClick={() => {
          commitRegions(regions.filter((region) => region.id !== selectedRegion.id));
          setSelectedRegionId(null);
        }}
      >
        删除此框
      </Button>
    </Stack>
  );
});

/** The region's count unit; a unit outside the table shows no label and stays until changed. */
export function CountUnitSelect({
  unit,
  onChange,
}: {
  unit: string | null | undefined;
  onChange: (unit: string) => void;
}) {
  const known = COUNT_UNIT_LABELS.some(([value]) => value === unit);
  return (
    <Select
      size="small"
      value={known ? (unit as string) : ""}
      displayEmpty
      onChange={(event) => {
        if (event.target.value !== unit) onChange(event.target.value);
      }}
    >
      {COUNT_UNIT_LABELS.map(([value, label]) => (
        <MenuItem key={value} value={value}>
          {label}
        </MenuItem>
      ))}
    </Select>
  );
}

/** The region's flags; each pick adds or removes one flag and the menu stays open. */
export function RegionFlagsSelect({
  flags,
  onChange,
}: {
  flags: readonly string[];
  onChange: (flags: string[]) => void;
}) {
  return (
    <Select<string[]>
      multiple
      size="small"
      displayEmpty
      value={[...flags]}
      renderValue={(chosen) =>
        chosen.length === 0 ? "个体标记" : chosen.map(regionFlagLabel).join("、")
      }
      onChange={(event) => {
        const picked = event.target.value;
        onChange(typeof picked === "string" ? picked.split(",") : picked);
      }}
    >
      {REGION_FLAG_LABELS.map(([value, label]) => (
        <MenuItem key={value} value={value}>
          {label}
        </MenuItem>
      ))}
    </Select>
  );
}
