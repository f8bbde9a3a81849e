import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Dialog from "@mui/material/Dialog";
import DialogActions from "@mui/material/DialogActions";
import DialogContent from "@mui/material/DialogContent";
import DialogTitle from "@mui/material/DialogTitle";
import Typography from "@mui/material/Typography";
import { memo } from "react";
import type { ModelInfo } from "../../model/records";

const MODEL_NOTE =
  "K-7.2 与 K-7.3 的评测指标、开发集口径不同，不宜直接比较，均不代表独立实验室准确率。模型分数未校准，候选需人工确认。";

export interface ModelInfoDialogProps {
  open: boolean;
  modelList: readonly ModelInfo[];
  onClose: () => void;
}

/** "模型说明": one block per listed model and the note on comparing them. */
export const ModelInfoDialog = memo(function ModelInfoDialog({
  open,
  modelList,
  onClose,
}: ModelInfoDialogProps) {
  return (
    <Dialog open={open} onClose={onClose} maxWidth="sm" fullWidth>
      <DialogTitle>模型说明</DialogTitle>
      <DialogContent>
        {modelList.map((model) => (
          <Box key={model.id} sx={{ mb: 2 }}>
            <Typography sx={{ fontWeight: 700 }}>{model.id}</Typography>
            <Typography color="textSecondary">{model.description}</Typography>
          </Box>
        ))}
        <Typography variant="caption" color="textSecondary">
          {MODEL_NOTE}
        </Typography>
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose}>知道了</Button>
      </DialogActions>
    </Dialog>
  );
});
