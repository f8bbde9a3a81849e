import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Checkbox from "@mui/material/Checkbox";
import FormControlLabel from "@mui/material/FormControlLabel";
import Paper from "@mui/material/Paper";
import Stack from "@mui/material/Stack";
import Tab from "@mui/material/Tab";
import Tabs from "@mui/material/Tabs";
import TextField from "@mui/material/TextField";
import Typography from "@mui/material/Typography";
import { useEffect, useRef, useState } from "react";
import { useScreenTask } from "./useScreenTask";
import type { FormEvent } from "react";
import { apiRequest as defaultRequest, errorText, UNREADABLE_BODY_TEXT } from "./apiRequest";
import type { ApiRequest } from "./apiRequest";
import { canRequestCode, canSubmit, LOGIN_TABS, loginBody, retrySeconds } from "./loginRules";
import type { LoginTab } from "./loginRules";
import { storeSessionToken } from "./session";
import type { User } from "./session";

export interface LoginPageProps {
  onLogin: (user: User) => void;
  onLegal: (title: string) => void;
  request?: ApiRequest;
}

interface LoginAnswer {
  token?: unknown;
  user?: User;
  error?: unknown;
}

const legalLinkStyle = { p: 0, minWidth: 0, verticalAlign: "baseline" } as const;

/** Sign-in by text-message code (default) or password, after accepting the legal documents. */
export function LoginPage({ onLogin, onLegal, request = defaultRequest }: LoginPageProps) {
  const [tab, setTab] = useState<LoginTab>(0);
  const [phone, setPhone] = useState("");
  const [code, setCode] = useState("");
  const [password, setPassword] = useState("");
  const [agreed, setAgreed] = useState(false);
  const { busy, error, setError, run } = useScreenTask();
  const [countdown, setCountdown] = useState(0);
  const [notice, setNotice] = useState("");
  const form = { tab, phone, code, password, agreed, busy, countdown };
  // Left while a sign-in runs (the progress indicator of 重试 took its place): its answer must
  // not replace the session that 重试 may have restored meanwhile, unsaved corrections and all.
  const shown = useRef(false);
  useEffect(() => {
    shown.current = true;
    return () => void (shown.current = false);
  }, []);

  // One step a second; the pending step is dropped with the page.
  useEffect(() => {
    if (countdown <= 0) return;
    const timer = setTimeout(() => setCountdown((seconds) => seconds - 1), 1000);
    return () => clearTimeout(timer);
  }, [countdown]);

  const requestCode = () =>
    run(async () => {
      const answer = await request<{ retry_after?: unknown }>("/api/auth/code", {
        method: "POST",
        body: JSON.stringify({ phone }),
      });
      // A success carries no `error`; one that does is a body that could not be read (a
      // gateway's page), so no code was sent.
      const failure = errorText(answer);
      if (failure) throw new Error(failure);
      setCountdown(retrySeconds(answer?.retry_after));
      setNotice("验证码已发送，5 分钟内有效");
    });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!canSubmit(form)) return;
    const body = loginBody(form);
    void run(async () => {
      const answer = await request<LoginAnswer>("/api/auth/login", { method: "POST", body });
      // A success without a token would store garbage and sign in no one: report it instead.
      if (typeof answer?.token !== "string" || answer.token === "" || !answer.user) {
        throw new Error(errorText(answer) || UNREADABLE_BODY_TEXT);
      }
      if (!shown.current) return;
      storeSessionToken(answer.token);
      onLogin(answer.user);
    });
  };

  const chooseTab = (next: LoginTab) => {
    if (next === tab) return;
    setTab(next);
    setError("");
  };

  return (
    <Box className="login-container">
      <Paper component="form" className="login-card" onSubmit={submit} noValidate>
        <Typography variant="h5" component="h1" sx={{ fontWeight: 700 }}>
          欢迎登录
        </Typography>
        <Typography variant="body2" color="textSecondary" sx={{ mt: 1, mb: 2 }}>
          未注册的手机号将通过验证码登录自动注册
        </Typography>
        <Tabs
          value={tab}
          onChange={(_event, next: LoginTab) => chooseTab(next)}
          variant="fullWidth"
          sx={{ mb: 3 }}
        >
          {LOGIN_TABS.map((label) => (
            <Tab key={label} label={label} />
          ))}
        </Tabs>
        <Stack spacing={2.5}>
          {error && <Alert severity="error">{error}</Alert>}
          {notice && <Alert severity="success">{notice}</Alert>}
          <TextField
            label="手机号"
            value={phone}
            onChange={(event) => setPhone(event.target.value)}
            autoComplete="tel"
            slotProps={{ htmlInput: { maxLength: 11, inputMode: "tel" } }}
          />
          {tab === 0 ? (
            <Stack direction="row" spacing={1}>
              <TextField
                label="验证码"
                value={code}
                onChange={(event) => setCode(event.target.value)}
                autoComplete="one-time-code"
                slotProps={{ htmlInput: { maxLength: 6, inputMode: "numeric" } }}
                sx={{ flex: 1 }}
              />
              <Button
                variant="outlined"
                disabled={!canRequestCode(form)}
                onClick={() => void requestCode()}
                sx={{ whiteSpace: "nowrap", flexShrink: 0 }}
              >
                {countdown > 0 ? `${countdown} 秒后重试` : "获取验证码"}
              </Button>
            </Stack>
          ) : (
            <TextField
              label="密码"
              type="password"
              value={password}
              onChange={(event) => setPassword(event.target.value)}
              autoComplete="current-password"
            />
          )}
          <Box sx={{ display: "flex", alignItems: "center", flexWrap: "wrap" }}>
            <FormControlLabel
              sx={{ mr: 0 }}
              control={
                <Checkbox
                  size="small"
                  checked={agreed}
                  onChange={(event) => setAgreed(event.target.checked)}
                />
              }
              label={<Typography variant="body2">我已阅读并同意</Typography>}
            />
            <Button size="small" sx={legalLinkStyle} onClick={() => onLegal("用户协议")}>
              《用户协议》
            </Button>
            <Typography variant="body2" component="span">
              和
            </Typography>
            <Button size="small" sx={legalLinkStyle} onClick={() => onLegal("隐私政策")}>
              《隐私政策》
            </Button>
          </Box>
          <Button type="submit" variant="contained" disabled={!canSubmit(form)}>
            {busy ? "请稍候…" : "登录"}
          </Button>
        </Stack>
      </Paper>
    </Box>
  );
}
