import Alert from "@mui/material/Alert";
import Button from "@mui/material/Button";
import Dialog from "@mui/material/Dialog";
import DialogActions from "@mui/material/DialogActions";
import DialogContent from "@mui/material/DialogContent";
import DialogTitle from "@mui/material/DialogTitle";
import Stack from "@mui/material/Stack";
import TextField from "@mui/material/TextField";
import { MIN_PASSWORD_LENGTH } from "./accountText";

export interface PasswordDialogProps {
  open: boolean;
  title: string;
  askOldPassword: boolean;
  busy: boolean;
  error: string;
  oldPassword: string;
  newPassword: string;
  onOldPassword: (value: string) => void;
  onNewPassword: (value: string) => void;
  onClose: () => void;
  onSave: () => void;
}

/** Sets or changes the sign-in password; nothing closes it while its call runs. */
export function PasswordDialog(props: PasswordDialogProps) {
  const { open, title, askOldPassword, busy, error, oldPassword, newPassword } = props;
  const close = () => {
    if (!busy) props.onClose();
  };
  return (
    <Dialog open={open} onClose={close} maxWidth="xs" fullWidth>
      <DialogTitle>{title}</DialogTitle>
      <DialogContent>
        <Stack spacing={2} sx={{ pt: 1 }}>
          {error && <Alert severity="error">{error}</Alert>}
          {askOldPassword && (
            <TextField
              label="原密码"
              type="password"
              autoComplete="current-password"
              value={oldPassword}
              onChange={(event) => props.onOldPassword(event.target.value)}
            />
          )}
          <TextField
            label="新密码（至少 8 个字符）"
            type="password"
            autoComplete="new-password"
            value={newPassword}
            onChange={(event) => props.onNewPassword(event.target.value)}
          />
        </Stack>
      </DialogContent>
      <DialogActions>
        <Button disabled={busy} onClick={close}>
          取消
        </Button>
        <Button
          variant="contained"
          disabled={busy || newPassword.length < MIN_PASSWORD_LENGTH}
          onClick={props.onSave}
        >
          保存密码
        </Button>
      </DialogActions>
    </Dialog>
  );
}
