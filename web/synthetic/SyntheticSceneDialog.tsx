import Autocomplete from "@mui/material/Autocomplete";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Chip from "@mui/material/Chip";
import Dialog from "@mui/material/Dialog";
import DialogActions from "@mui/material/DialogActions";
import DialogContent from "@mui/material/DialogContent";
import DialogTitle from "@mui/material/DialogTitle";
import MenuItem from "@mui/material/MenuItem";
import TextField from "@mui/material/TextField";
import Typography from "@mui/material/Typography";
import { useEffect, useEffectEvent, useMemo, useState } from "react";
import { answerHolding, type ApiRequest } from "../service/apiRequest";
import {
  canOrder,
  initialSelection,
  MAX_INSTANCE_COUNT,
  MAX_SEED,
  pickedSelection,
  randomSeed,
  readNumberField,
  SCENE_SIZES,
  sceneRequest,
  selectableMaterials,
  trainMaterials,
  type SceneMode,
  type SceneSelection,
  type SceneSize,
  type SyntheticMaterial,
} from "./syntheticScene";

export interface SyntheticSceneDialogProps {
  open: boolean;
  onClose: () => void;
  api: ApiRequest;
  task: (action: () => Promise<unknown>) => Promise<void>;
  onGenerated: (imageId: string) => Promise<void>;
  busy: boolean;
}

const MODE_LABELS: Record<SceneMode, string> = { stress: "多类混合", reasonable: "单类场景" };

/** Orders a synthetic microscope scene and hands the new image to the workspace. */
export function SyntheticSceneDialog({
  open,
  onClose,
  api,
  task,
  onGenerated,
  busy,
}: SyntheticSceneDialogProps) {
  const [loadedMaterials, setLoadedMaterials] = useState<SyntheticMaterial[]>([]);
  const [selection, setSelection] = useState<SceneSelection>({
    sceneMode: "stress",
    selectedMaterials: [],
  });
  const [sceneSize, setSceneSize] = useState<SceneSize>("3840x2160");
  const [instanceCount, setInstanceCount] = useState(12);
  const [sceneSeed, setSceneSeed] = useState(randomSeed);
  const loadMaterials = useEffectEvent(() =>
    task(async () => {
      const loaded = trainMaterials(await api("/api/synthetic/materials"));
      setLoadedMaterials(loaded);
      setSelection(initialSelection(loaded, "stress"));
      setSceneSeed(randomSeed());
    }),
  );

  // Every opening reloads the materials; a failed load keeps what the last one gave.
  useEffect(() => {
    if (open) void loadMaterials();
  }, [open]);

  const { sceneMode, selectedMaterials } = selection;
  const options = useMemo(
    () => selectableMaterials(loadedMaterials, sceneMode),
    [loadedMaterials, sceneMode],
  );

  const changeMode = (mode: SceneMode) => {
    if (mode !== sceneMode) setSelection(initialSelection(loadedMaterials, mode));
  };

  const generateScene = () =>
    task(async () => {
      const request = sceneRequest(selection, sceneSize, instanceCount, sceneSeed);
      const answer = answerHolding<{ id: string }>(
        await api("/api/synthetic", { method: "POST", body: JSON.stringify(request) }),
        "id",
      );
      await onGenerated(answer.id);
      onClose();
    });

  return (
    <Dialog
      open={open}
      onClose={() => {
        if (!busy) onClose();
      }}
      maxWidth="sm"
      fullWidth
    >
      <DialogTitle>随机显微模拟场景</DialogTitle>
      <DialogContent>
        <Box sx={{ display: "flex", flexDirection: "column", gap: "20px", pt: 1 }}>
          <Box sx={{ display: "flex", gap: 2 }}>
            <TextField
              select
              fullWidth
              label="场景类型"
              value={sceneMode}
              onChange={(event) => changeMode(event.target.value as SceneMode)}
            >
              {(Object.keys(MODE_LABELS) as SceneMode[]).map((mode) => (
                <MenuItem key={mode} value={mode}>
                  {MODE_LABELS[mode]}
                </MenuItem>
              ))}
            </TextField>
            <TextField
              select
              fullWidth
              label="图像尺寸"
              value={sceneSize}
              onChange={(event) => setSceneSize(event.target.value as SceneSize)}
            >
              {SCENE_SIZES.map((size) => (
                <MenuItem key={size} value={size}>
                  {size.replace("x", " × ")}
                </MenuItem>
              ))}
            </TextField>
          </Box>
          <Autocomplete
            multiple
            options={options}
            value={selectedMaterials}
            getOptionLabel={(material) => material.name}
            isOptionEqualToValue={(option, value) => option.taxon_id === value.taxon_id}
            getOptionKey={(material) => material.taxon_id}
            onChange={(_event, picked) =>
              setSelection({ sceneMode, selectedMaterials: pickedSelection(sceneMode, picked) })
            }
            renderValue={(values, getItemProps) =>
              values.map((material, index) => {
                const { key, ...itemProps } = getItemProps({ index });
                return <Chip key={key} label={material.name} size="small" {...itemProps} />;
              })
            }
            renderInput={(params) => (
              <TextField {...params} label={sceneMode === "stress" ? "包含类别" : "选择类别"} />
            )}
          />
          <Box sx={{ display: "flex", gap: 2 }}>
            <TextField
              fullWidth
              type="number"
              label="对象数量"
              value={instanceCount}
              onChange={(event) => setInstanceCount(readNumberField(event.target.value))}
              slotProps={{ htmlInput: { min: 1, max: MAX_INSTANCE_COUNT, step: 1 } }}
            />
            <TextField
              fullWidth
              type="number"
              label="随机种子"
              value={sceneSeed}
              onChange={(event) => setSceneSeed(readNumberField(event.target.value))}
              slotProps={{ htmlInput: { min: 0, max: MAX_SEED, step: 1 } }}
            />
          </Box>
          {!busy && options.length === 0 && (
            <Typography color="error">模拟素材暂不可用，请稍后重试。</Typography>
          )}
          <Typography variant="caption" color="textSecondary">
            素材合成图，不代表实拍效果或真实光学尺度。相同参数和种子可复现相同场景。
          </Typography>
        </Box>
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose} disabled={busy}>
          取消
        </Button>
        <Button
          variant="contained"
          onClick={() => void generateScene()}
          disabled={!canOrder(busy, selectedMaterials, instanceCount, sceneSeed)}
        >
          {busy ? "处理中…" : "生成并打开"}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
