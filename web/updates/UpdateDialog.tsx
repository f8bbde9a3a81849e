import DownloadOutlined from "@mui/icons-material/DownloadOutlined";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Dialog from "@mui/material/Dialog";
import DialogActions from "@mui/material/DialogActions";
import DialogContent from "@mui/material/DialogContent";
import DialogTitle from "@mui/material/DialogTitle";
import Typography from "@mui/material/Typography";
import { useState } from "react";
import type { UpdateState } from "./useUpdates";

export interface UpdateDialogProps {
  /** Open only while an update is held and neither the welcome nor the what's-new dialog is open. */
  open: boolean;
  updates: UpdateState;
}

const DEFAULT_NOTES = "优化使用体验与稳定性。";

/** The new-version dialog: release notes, the state of an installation, and its two actions. */
export function UpdateDialog({ open, updates }: UpdateDialogProps) {
  const { pendingUpdate, installingUpdate, updateStatus, dirty } = updates;
  // "稍后" drops the update at once, but the dialog takes a moment to fade out: it goes on
  // showing the update it was opened for, not an empty version and the default notes.
  const [shown, setShown] = useState(pendingUpdate);
  if (pendingUpdate && pendingUpdate !== shown) setShown(pendingUpdate);
  const update = pendingUpdate ?? shown;
  const onClose = () => {
    if (!installingUpdate) updates.dismissUpdate();
  };
  return (
    <Dialog open={open && Boolean(pendingUpdate)} onClose={onClose} maxWidth="sm" fullWidth>
      <DialogTitle>新版本 {update?.version}</DialogTitle>
      <DialogContent>
        <Typography sx={{ whiteSpace: "pre-wrap" }}>{update?.body || DEFAULT_NOTES}</Typography>
        {installingUpdate && <Typography sx={{ mt: 2 }}>正在下载并安装，请稍候…</Typography>}
        <Typography variant="body2" color="textSecondary" sx={{ mt: 2 }}>
          {dirty ? "请先保存当前纠错结果，再安装更新。" : "安装将关闭应用，请先保存当前纠错结果。"}
        </Typography>
        {updateStatus && (
          <Box sx={{ mt: 1 }}>
            <Typography>{updateStatus}</Typography>
          </Box>
        )}
      </DialogContent>
      <DialogActions>
        <Button onClick={updates.dismissUpdate} disabled={installingUpdate}>
          稍后
        </Button>
        <Button
          variant="contained"
          startIcon={<DownloadOutlined />}
          onClick={() => void updates.installUpdate()}
          disabled={installingUpdate || dirty}
        >
          安装更新
        </Button>
      </DialogActions>
    </Dialog>
  );
}
