import Alert from "@mui/material/Alert";
import { useEffect, useRef, useState } from "react";
import { PlainButton } from "../plain/PlainButton";
import { useScreenTask } from "./useScreenTask";
import type { FormEvent } from "react";
import { apiRequest as defaultRequest, errorText, UNREADABLE_BODY_TEXT } from "./apiRequest";
import type { ApiRequest } from "./apiRequest";
import { canRequestCode, canSubmit, LOGIN_TABS, loginBody, retrySeconds } from "./loginRules";
import type { LoginTab } from "./loginRules";
import { storeSessionToken } from "./session";
import type { User } from "./session";
import { LoginCheckbox, LoginField } from "./LoginPageFields";
import { LoginTabs } from "./LoginPageTabs";
import "./loginPage.css";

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
    <div className="login-container">
      <form className="login-card" onSubmit={submit} noValidate>
        <h1 className="login-title">欢迎登录</h1>
        <p className="login-subtitle">未注册的手机号将通过验证码登录自动注册</p>
        <LoginTabs
          labels={LOGIN_TABS}
          selected={tab}
          onSelect={(next) => chooseTab(next as LoginTab)}
        />
        <div className="login-stack">
          {error && <Alert severity="error">{error}</Alert>}
          {notice && <Alert severity="success">{notice}</Alert>}
          <LoginField
            label="手机号"
            value={phone}
            onChange={setPhone}
            autoComplete="tel"
            maxLength={11}
            inputMode="tel"
          />
          {tab === 0 ? (
            <div className="login-code-row">
              <LoginField
                label="验证码"
                value={code}
                onChange={setCode}
                autoComplete="one-time-code"
                maxLength={6}
                inputMode="numeric"
              />
              <PlainButton
                variant="outlined"
                className="login-code-button"
                disabled={!canRequestCode(form)}
                onClick={() => void requestCode()}
              >
                {countdown > 0 ? `${countdown} 秒后重试` : "获取验证码"}
              </PlainButton>
            </div>
          ) : (
            <LoginField
              label="密码"
              type="password"
              value={password}
              onChange={setPassword}
              autoComplete="current-password"
            />
          )}
          <div className="login-agreement">
            <LoginCheckbox label="我已阅读并同意" checked={agreed} onChange={setAgreed} />
            <PlainButton size="small" inline onClick={() => onLegal("用户协议")}>
              《用户协议》
            </PlainButton>
            <span className="login-text">和</span>
            <PlainButton size="small" inline onClick={() => onLegal("隐私政策")}>
              《隐私政策》
            </PlainButton>
          </div>
          <PlainButton type="submit" variant="contained" disabled={!canSubmit(form)}>
            {busy ? "请稍候…" : "登录"}
          </PlainButton>
        </div>
      </form>
    </div>
  );
}
