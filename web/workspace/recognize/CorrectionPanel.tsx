import HelpOutlinedIcon from "@mui/icons-material/HelpOutlined";
import SaveIcon from "@mui/icons-material/Save";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Divider from "@mui/material/Divider";
import IconButton from "@mui/material/IconButton";
import Paper from "@mui/material/Paper";
import Stack from "@mui/material/Stack";
import Tooltip from "@mui/material/Tooltip";
import Typography from "@mui/material/Typography";
import { memo, type ReactNode } from "react";
import type { Identifier } from "../../model/records";
import type { WorkspaceController } from "../state/workspaceTypes";
import { ModelSelector } from "./ModelSelector";
import type { ControlStates } from "./recognizeRules";

export type CorrectionPanelProps = Pick<
  WorkspaceController,
  | "modelList"
  | "selectedModelId"
  | "runTask"
  | "selectModel"
  | "setModelDialogOpen"
  | "runRecognition"
  | "classifyPendingRegions"
  | "saveRevision"
  | "openImageRecord"
  | "exportRecords"
  | "exportOriginal"
> & {
  /** The open image's, read again by "重新读取". */
  imageId: Identifier | undefined;
  regionSelected: boolean;
  controls: ControlStates;
  /** The region editor of the selected region, headed by its own "获取分类建议". */
  regionEditor: ReactNode;
};

/**
 * Model choice, recognition, classification, the region editor, saving and exports. Drawn again
 * only when one of its own values changes, not at a zoom step or a pan; a commit of the regions
 * (a new editor) draws the card again but not the model's or the saving's controls.
 */
export const CorrectionPanel = memo(function CorrectionPanel(props: CorrectionPanelProps) {
  const { controls } = props;
  return (
    <Paper sx={{ p: 2.5, border: "1px solid #dde5e5" }}>
      <ModelControls
        modelList={props.modelList}
        selectedModelId={props.selectedModelId}
        selectorEnabled={controls.modelSelector}
        recognizeEnabled={controls.recognize}
        classifyPendingShown={controls.classifyPendingShown}
        classifyPendingEnabled={controls.classifyPending}
        runTask={props.runTask}
        selectModel={props.selectModel}
        setModelDialogOpen={props.setModelDialogOpen}
        runRecognition={props.runRecognition}
        classifyPendingRegions={props.classifyPendingRegions}
      />
      <Stack spacing={1.5} sx={{ mt: 1.5 }}>
        <Divider />
        {props.regionSelected ? (
          props.regionEditor
        ) : (
          <Typography variant="body2" color="textSecondary">
            选中图中框可修改位置、大小和类别。
          </Typography>
        )}
        <Divider />
        <SaveControls
          imageId={props.imageId}
          saveEnabled={controls.save}
          reloadEnabled={controls.reload}
          exportRecordsEnabled={controls.exportRecords}
          exportOriginalEnabled={controls.exportOriginal}
          runTask={props.runTask}
          saveRevision={props.saveRevision}
          openImageRecord={props.openImageRecord}
          exportRecords={props.exportRecords}
          exportOriginal={props.exportOriginal}
        />
      </Stack>
    </Paper>
  );
});

type ModelControlsProps = Pick<
  CorrectionPanelProps,
  | "modelList"
  | "selectedModelId"
  | "runTask"
  | "selectModel"
  | "setModelDialogOpen"
  | "runRecognition"
  | "classifyPendingRegions"
> & {
  selectorEnabled: boolean;
  recognizeEnabled: boolean;
  classifyPendingShown: boolean;
  classifyPendingEnabled: boolean;
};

/** The card's title with the models' help, the model selector, recognition and classification. */
const ModelControls = memo(function ModelControls(props: ModelControlsProps) {
  const { runTask } = props;
  return (
    <>
      <Box sx={{ display: "flex", alignItems: "center", mb: 2 }}>
        <Typography variant="h6" sx={{ fontWeight: 650, flex: 1 }}>
          识别与纠错
        </Typography>
        <Tooltip title="了解模型">
          <IconButton
            size="small"
            aria-label="模型介绍"
            onClick={() => props.setModelDialogOpen(true)}
          >
            <HelpOutlinedIcon fontSize="small" />
          </IconButton>
        </Tooltip>
      </Box>
      <Stack spacing={1.5}>
        <ModelSelector
          modelList={props.modelList}
          selectedModelId={props.selectedModelId}
          disabled={!props.selectorEnabled}
          onSelect={props.selectModel}
        />
        <Button
          fullWidth
          variant="outlined"
          disabled={!props.recognizeEnabled}
          onClick={() => void runTask(props.runRecognition)}
        >
          开始识别
        </Button>
        {props.classifyPendingShown && (
          <Button
            fullWidth
            variant="text"
            disabled={!props.classifyPendingEnabled}
            onClick={() => void runTask(props.classifyPendingRegions)}
          >
            为已添加框生成分类建议
          </Button>
        )}
      </Stack>
    </>
  );
});

type SaveControlsProps = Pick<
  CorrectionPanelProps,
  "imageId" | "runTask" | "saveRevision" | "openImageRecord" | "exportRecords" | "exportOriginal"
> & {
  saveEnabled: boolean;
  reloadEnabled: boolean;
  exportRecordsEnabled: boolean;
  exportOriginalEnabled: boolean;
};

/** "保存纠错", "重新读取" and the two exports. */
const SaveControls = memo(function SaveControls(props: SaveControlsProps) {
  const { runTask, imageId } = props;
  const run = (action: () => Promise<void>) => () => void runTask(action);
  return (
    <>
      <Button
        fullWidth
        variant="contained"
        startIcon={<SaveIcon />}
        disabled={!props.saveEnabled}
        onClick={run(props.saveRevision)}
      >
        保存纠错
      </Button>
      <Box sx={{ display: "flex", flexWrap: "wrap", gap: 0.5 }}>
        <Button
          variant="text"
          disabled={!props.reloadEnabled}
          onClick={() => {
            if (imageId !== undefined) void runTask(() => props.openImageRecord(imageId));
          }}
        >
          重新读取
        </Button>
        <Button
          variant="text"
          disabled={!props.exportRecordsEnabled}
          onClick={run(props.exportRecords)}
        >
          导出记录
        </Button>
        <Button
          variant="text"
          disabled={!props.exportOriginalEnabled}
          onClick={run(props.exportOriginal)}
        >
          导出原图
        </Button>
      </Box>
    </>
  );
});
