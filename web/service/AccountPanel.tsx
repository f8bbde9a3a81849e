import Logout from "@mui/icons-material/Logout";
import Alert from "@mui/material/Alert";
import Avatar from "@mui/material/Avatar";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Card from "@mui/material/Card";
import Divider from "@mui/material/Divider";
import IconButton from "@mui/material/IconButton";
import TextField from "@mui/material/TextField";
import Typography from "@mui/material/Typography";
import { useState } from "react";
import { useScreenTask } from "./useScreenTask";
import { answerHolding, apiRequest as defaultRequest } from "./apiRequest";
import type { ApiRequest } from "./apiRequest";
import { avatarLetter, maskPhone, passwordTexts } from "./accountText";
import { PasswordDialog } from "./PasswordDialog";
import type { User } from "./session";

export interface AccountPanelProps {
  user: User;
  onChange: (user: User) => void;
  onLogout: () => void;
  request?: ApiRequest;
}

/** Who is signed in, the nickname and password, and the sign-out button. */
export function AccountPanel({
  user,
  onChange,
  onLogout,
  request = defaultRequest,
}: AccountPanelProps) {
  const heldName = user.display_name ?? "";
  const [nickname, setNickname] = useState(heldName);
  const [newPassword, setNewPassword] = useState("");
  const [oldPassword, setOldPassword] = useState("");
  const [dialogOpen, setDialogOpen] = useState(false);
  const { busy, error, setError, run } = useScreenTask();
  const [notice, setNotice] = useState("");
  const texts = passwordTexts(user);
  const letter = avatarLetter(user.display_name);

  const runAccountAction = (action: () => Promise<void>) => {
    setNotice("");
    return run(action);
  };

  const saveNickname = () =>
    runAccountAction(async () => {
      const updated = answerHolding<User>(
        await request("/api/account", {
          method: "PUT",
          body: JSON.stringify({ display_name: nickname }),
        }),
        "phone",
      );
      onChange(updated);
      setNotice("个人信息已保存");
    });

  const savePassword = () =>
    runAccountAction(async () => {
      await request("/api/account/password", {
        method: "PUT",
        body: JSON.stringify({
          password: newPassword,
          old_password: user.has_password ? oldPassword : "",
        }),
      });
      onChange({ ...user, has_password: true });
      setNewPassword("");
      setOldPassword("");
      setDialogOpen(false);
      setNotice("密码已更新");
    });

  const openDialog = () => {
    setError("");
    setDialogOpen(true);
  };

  return (
    <Card sx={{ p: 3 }}>
      <Box sx={{ display: "flex", alignItems: "center", gap: 2 }}>
        <Avatar sx={{ width: 56, height: 56, bgcolor: "#d7eee7", color: "#006c75" }}>
          {letter || undefined}
        </Avatar>
        <Box sx={{ flex: 1, minWidth: 0 }}>
          <Typography variant="h6" component="h2" sx={{ fontWeight: 650 }}>
            {heldName}
          </Typography>
          <Typography color="textSecondary">{maskPhone(user.phone)}</Typography>
        </Box>
        <IconButton aria-label="退出登录" onClick={onLogout}>
          <Logout />
        </IconButton>
      </Box>
      {error && (
        <Alert severity="error" sx={{ mt: 2 }}>
          {error}
        </Alert>
      )}
      {notice && (
        <Alert severity="success" sx={{ mt: 2 }}>
          {notice}
        </Alert>
      )}
      <Divider sx={{ my: 3 }} />
      <Box sx={{ display: "flex", gap: 2 }}>
        <TextField
          label="昵称"
          value={nickname}
          onChange={(event) => setNickname(event.target.value)}
          slotProps={{ htmlInput: { maxLength: 40 } }}
          sx={{ flex: 1 }}
        />
        <Button disabled={busy || nickname === heldName} onClick={() => void saveNickname()}>
          保存
        </Button>
      </Box>
      <Box sx={{ mt: 3, display: "flex", justifyContent: "space-between", alignItems: "center" }}>
        <Box>
          <Typography>{texts.title}</Typography>
          <Typography variant="body2" color="textSecondary">
            {texts.caption}
          </Typography>
        </Box>
        <Button onClick={openDialog}>{texts.action}</Button>
      </Box>
      <PasswordDialog
        open={dialogOpen}
        title={texts.action}
        askOldPassword={Boolean(user.has_password)}
        busy={busy}
        error={error}
        oldPassword={oldPassword}
        newPassword={newPassword}
        onOldPassword={setOldPassword}
        onNewPassword={setNewPassword}
        onClose={() => setDialogOpen(false)}
        onSave={() => void savePassword()}
      />
    </Card>
  );
}
