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
import type { ReactNode } from "react";
import type { WorkspaceController } from "../state/workspaceTypes";
import { ModelSelector } from "./ModelSelector";
import type { ControlStates } from "./recognizeRules";

export interface CorrectionPanelProps {
  ws: WorkspaceController;
  controls: ControlStates;
  /** The region editor of the selected region, headed by its own "获取分类建议". */
  regionEditor: ReactNode;
}

/** Model choice, recognition, classification, the region editor, saving and exports. */
export function CorrectionPanel({ ws, controls, regionEditor }: CorrectionPanelProps) {
  const run = (action: () => Promise<void>) => () => void ws.runTask(action);
  const imageId = ws.currentImage?.id;
  return (
    <Paper sx={{ p: 2.5, border: "1px solid #dde5e5" }}>
      <Box sx={{ display: "flex", alignItems: "center", mb: 2 }}>
        <Typography variant="h6" sx={{ fontWeight: 650, flex: 1 }}>
          识别与纠错
        </Typography>
        <Tooltip title="了解模型">
          <IconButton
            size="small"
            aria-label="模型介绍"
            onClick={() => ws.setModelDialogOpen(true)}
          >
            <HelpOutlinedIcon fontSize="small" />
          </IconButton>
        </Tooltip>
      </Box>
      <Stack spacing={1.5}>
        <ModelSelector
          modelList={ws.modelList}
          selectedModelId={ws.selectedModelId}
          disabled={!controls.modelSelector}
          onSelect={ws.selectModel}
        />
        <Button
          fullWidth
          variant="outlined"
          disabled={!controls.recognize}
          onClick={run(ws.runRecognition)}
        >
          开始识别
        </Button>
        {controls.classifyPendingShown && (
          <Button
            fullWidth
            variant="text"
            disabled={!controls.classifyPending}
            onClick={run(ws.classifyPendingRegions)}
          >
            为已添加框生成分类建议
          </Button>
        )}
        <Divider />
        {ws.selectedRegion ? (
          regionEditor
        ) : (
          <Typography variant="body2" color="text.secondary">
            选中图中框可修改位置、大小和类别。
          </Typography>
        )}
        <Divider />
        <Button
          fullWidth
          variant="contained"
          startIcon={<SaveIcon />}
          disabled={!controls.save}
          onClick={run(ws.saveRevision)}
        >
          保存纠错
        </Button>
        <Box sx={{ display: "flex", flexWrap: "wrap", gap: 0.5 }}>
          <Button
            variant="text"
            disabled={!controls.reload}
            onClick={() => {
              if (imageId !== undefined) void ws.runTask(() => ws.openImageRecord(imageId));
            }}
          >
            重新读取
          </Button>
          <Button variant="text" disabled={!controls.exportRecords} onClick={run(ws.exportRecords)}>
            导出记录
          </Button>
          <Button
            variant="text"
            disabled={!controls.exportOriginal}
            onClick={run(ws.exportOriginal)}
          >
            导出原图
          </Button>
        </Box>
      </Stack>
    </Paper>
  );
}
