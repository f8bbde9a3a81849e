import Button from "@mui/material/Button";
import Dialog from "@mui/material/Dialog";
import DialogActions from "@mui/material/DialogActions";
import DialogContent from "@mui/material/DialogContent";
import DialogTitle from "@mui/material/DialogTitle";
import Stack from "@mui/material/Stack";
import Typography from "@mui/material/Typography";
import { PlainButton } from "../plain/PlainButton";
import { PlainDialog } from "../plain/PlainDialog";
import { appTheme } from "./theme";
import { APP_VERSION, RELEASE_NOTES } from "./version";

// Closing fades as the widget set's dialogs do.
const EXIT = {
  transition: appTheme.transitions.create("opacity", {
    duration: appTheme.transitions.duration.leavingScreen,
  }),
  ms: appTheme.transitions.duration.leavingScreen,
};

/**
 * Shown at every start, open from the first frame on; only its button closes it (no backdrop
 * click, no Escape). Drawn by the stylesheet: it is part of the first screen.
 */
export function WelcomeDialog({
  open,
  onClose,
  inPlace,
}: {
  open: boolean;
  onClose: () => void;
  inPlace?: boolean;
}) {
  return (
    <PlainDialog
      open={open}
      inPlace={inPlace}
      className="welcome-dialog"
      title="欢迎使用澄禾显微AI"
      exit={EXIT}
      actions={
        <PlainButton variant="contained" onClick={onClose}>
          我已了解，开始使用
        </PlainButton>
      }
    >
      <p className="welcome-text">
        当前版本用于体验与探索，识别效果不代表最终正式版。模型可能出现漏检或分类错误，请结合专业判断使用，并通过“纠错”调整结果。
      </p>
      <p className="welcome-note">当前结果不用于直接出具正式检测报告。</p>
    </PlainDialog>
  );
}

/** What is new in this version; closes by its button, the backdrop or Escape. */
export function ReleaseNotesDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <Dialog open={open} onClose={onClose} maxWidth="xs" fullWidth>
      <DialogTitle>更新说明 · v{APP_VERSION}</DialogTitle>
      <DialogContent>
        <Stack spacing={1.5}>
          {RELEASE_NOTES.map((note) => (
            <Typography key={note}>• {note}</Typography>
          ))}
        </Stack>
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose}>知道了</Button>
      </DialogActions>
    </Dialog>
  );
}
