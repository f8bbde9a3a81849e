import Button from "@mui/material/Button";
import Dialog from "@mui/material/Dialog";
import DialogActions from "@mui/material/DialogActions";
import DialogContent from "@mui/material/DialogContent";
import DialogTitle from "@mui/material/DialogTitle";
import Stack from "@mui/material/Stack";
import Typography from "@mui/material/Typography";
import { appTheme } from "./theme";
import { APP_VERSION, RELEASE_NOTES } from "./version";

// Open from the first frame on: a fade-in would paint the whole window through two transparency
// layers, frame after frame, while the program starts. Closing still fades.
const SHOWN_AT_ONCE = { enter: 0, exit: appTheme.transitions.duration.leavingScreen };

/** Shown at every start; only its button closes it (no backdrop click, no Escape). */
export function WelcomeDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <Dialog open={open} maxWidth="xs" fullWidth transitionDuration={SHOWN_AT_ONCE}>
      <DialogTitle sx={{ fontWeight: 700, pt: 3 }}>欢迎使用澄禾显微AI</DialogTitle>
      <DialogContent>
        <Typography>
          当前版本用于体验与探索，识别效果不代表最终正式版。模型可能出现漏检或分类错误，请结合专业判断使用，并通过“纠错”调整结果。
        </Typography>
        <Typography variant="body2" color="textSecondary" sx={{ mt: 2 }}>
          当前结果不用于直接出具正式检测报告。
        </Typography>
      </DialogContent>
      <DialogActions sx={{ p: 3, pt: 1 }}>
        <Button variant="contained" onClick={onClose}>
          我已了解，开始使用
        </Button>
      </DialogActions>
    </Dialog>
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
