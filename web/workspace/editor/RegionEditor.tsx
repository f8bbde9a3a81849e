import DeleteIcon from "@mui/icons-material/Delete";
import Button from "@mui/material/Button";
import MenuItem from "@mui/material/MenuItem";
import Select from "@mui/material/Select";
import Stack from "@mui/material/Stack";
import Typography from "@mui/material/Typography";
import { memo, useCallback, useLayoutEffect, useRef } from "react";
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

const NO_FLAGS: readonly string[] = [];

/**
 * Taxon, count unit, flags and deletion of the selected region. Drawn again only when what it
 * shows changes: a zoom step or a pan frame leaves its widgets as they are. A commit that moves
 * the region draws the editor again, but not the picker and the two selects, whose values it
 * leaves: their handlers stay the same function and read the regions as last drawn.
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
  const shown = useRef({ regions, selectedRegion });
  useLayoutEffect(() => {
    shown.current = { regions, selectedRegion };
  });
  const patch = useCallback(
    (fields: RegionPatch) => {
      const { regions: list, selectedRegion: region } = shown.current;
      if (region) commitRegions(patchSelectedRegion(list, region.id, fields));
    },
    [commitRegions],
  );
  const chooseTaxon = useCallback(
    (taxonId: string | null) => patch({ taxon_id: taxonId }),
    [patch],
  );
  const chooseUnit = useCallback((unit: string) => patch({ count_unit: unit }), [patch]);
  const chooseFlags = useCallback((flags: string[]) => patch({ flags }), [patch]);
  const coverageOf = useCallback(
    (taxonId: string | null | undefined) =>
      coverageLabel(taxonId, activeClassifier, detectionModel),
    [activeClassifier, detectionModel],
  );

  if (!selectedRegion) {
    return (
      <Typography variant="body2" color="textSecondary">
        选中图中框可修改位置、大小和类别。
      </Typography>
    );
  }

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
        onChoose={chooseTaxon}
      />
      <TaxonPicker
        taxa={taxa}
        taxonId={selectedRegion.taxon_id}
        coverageOf={coverageOf}
        onChange={chooseTaxon}
      />
      <CountUnitSelect unit={selectedRegion.count_unit} onChange={chooseUnit} />
      <RegionFlagsSelect flags={selectedRegion.flags ?? NO_FLAGS} onChange={chooseFlags} />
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
export const CountUnitSelect = memo(function CountUnitSelect({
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
});

/** The region's flags; each pick adds or removes one flag and the menu stays open. */
export const RegionFlagsSelect = memo(function RegionFlagsSelect({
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
});
